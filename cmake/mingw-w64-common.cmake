# What both mingw-w64 toolchains share; ZARIR_MINGW names the target triple.
# The posix thread model lets std::thread and std::mutex work in the tests.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${ZARIR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARIR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZARIR_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARIR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
