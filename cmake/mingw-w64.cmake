# Cross-builds 64-bit Windows console programs on Linux with mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# On Debian: apt-get install g++-mingw-w64-x86-64-posix
#
# The posix thread-model compilers, because the default win32 model has no
# std::mutex or std::thread, which GoogleTest and the test support need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(wendmark_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${wendmark_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${wendmark_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${wendmark_mingw}-windres)

# Libraries and headers from the cross environment only; programs (groff,
# wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${wendmark_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
