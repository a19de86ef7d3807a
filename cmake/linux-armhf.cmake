# 32-bit ARM with hardware floating point (ARMv7): a Raspberry Pi 2 or later on a 32-bit OS.
# Debian architecture armhf; on Debian: apt-get install g++-arm-linux-gnueabihf qemu-user
set(WENDMARK_CROSS_TRIPLE arm-linux-gnueabihf)
set(WENDMARK_CROSS_CPU armv7)
set(WENDMARK_QEMU_CPU arm)
set(WENDMARK_CROSS_LOADER ld-linux-armhf.so.3)
set(WENDMARK_DEB_ARCH armhf)
set(WENDMARK_CROSS_MULTIARCH arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
