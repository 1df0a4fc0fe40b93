# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# so std::thread and std::mutex work in the test programs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZARIR_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${ZARIR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARIR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZARIR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARIR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run under 64-bit Wine through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
