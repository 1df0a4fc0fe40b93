# Cross build for 32-bit Windows. These machines cannot run 32-bit programs, so
# this build only proves that everything compiles and links.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZARIR_MINGW i686-w64-mingw32)

set(CMAKE_C_COMPILER   ${ZARIR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARIR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZARIR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARIR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Nothing can run it; ctest in this tree is not used.
set(CMAKE_CROSSCOMPILING_EMULATOR /bin/false)
