# Cross build for 32-bit Windows. These machines cannot run 32-bit programs, so
# this build only proves that everything compiles and links.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARIR_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Nothing can run it; ctest in this tree is not used.
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/false)
