# What the Linux cross builds share; each cmake/linux-<arch>.cmake names its
# architecture and includes this:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake
# (make cross ARCH=arm64). Debian's cross compilers, g++-<triple>, bring the
# target's C library in /usr/<triple>. The tests run under qemu-user, since
# these machines have no binfmt_misc to start a foreign program by itself.
#
# The top CMakeLists.txt hardens every Linux build alike; Debian's cross
# compilers, like its native one, make position-independent executables
# by default.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${WENDMARK_CROSS_CPU})

set(CMAKE_C_COMPILER ${WENDMARK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WENDMARK_CROSS_TRIPLE}-g++)

# Libraries and headers from the target's tree only; programs (groff,
# qemu) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${WENDMARK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and the test discovery start the test executables through it; the
# test support starts the programs through the same words
# (tests/CMakeLists.txt).
find_program(WENDMARK_QEMU qemu-${WENDMARK_QEMU_CPU})
if(NOT WENDMARK_QEMU)
  set(WENDMARK_QEMU qemu-${WENDMARK_QEMU_CPU})
endif()
# qemu starts the target's dynamic loader, which loads the program with the
# libraries of /usr/<triple>. Not `qemu -L /usr/<triple>`: that looks up
# every absolute path in /usr/<triple> first, "/" included, so a program
# that walks a path from the root directory down (as the programs do for
# links) would find no /dev or /tmp there.
set(wendmark_cross_lib /usr/${WENDMARK_CROSS_TRIPLE}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WENDMARK_QEMU} ${wendmark_cross_lib}/${WENDMARK_CROSS_LOADER}
    --library-path ${wendmark_cross_lib})
