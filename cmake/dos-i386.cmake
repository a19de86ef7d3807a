# Builds real-mode MS-DOS programs on Linux with clang and ld.lld:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
# On Debian: apt-get install clang lld binutils lib32stdc++-12-dev libc6-dev-i386
#
# Arguments in registers (-mregparm=3): every function, the runtime's and
# the calls the compiler makes to it included, is built here, and the code
# is an eighth smaller.
#
# clang's -m16 code is 32-bit code prefixed to run in a 16-bit segment, so
# it needs a 386; -march=i386 keeps out the instructions of later CPUs
# (CMOV, which DOSBox's CPU lacks). The C++ library is used for its headers
# only (the i386 ones); the C library functions and start-up come from
# platform/dos/. Each program is linked by platform/dos/com.ld into one 64 KiB
# segment and flattened into a .COM by objcopy.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(WENDMARK_DOS ON)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_CXX_COMPILER_TARGET i386-linux-gnu)
set(CMAKE_ASM_COMPILER_TARGET i386-linux-gnu)
find_program(CMAKE_OBJCOPY NAMES objcopy llvm-objcopy)

set(wendmark_dos_flags
  "-march=i386 -m16 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -fno-stack-protector -mregparm=3 -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${wendmark_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-march=i386 -m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -fuse-ld=lld -static -Wl,--gc-sections")
# Small code whatever the build type: every byte of code is a byte less for
# the heap in the program's one segment.
foreach(type DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${type}_INIT "-Os")
endforeach()

# The compiler cannot link a program without our start-up.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
