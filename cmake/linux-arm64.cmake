# 64-bit ARM: a Raspberry Pi 3, 4 or 5 on a 64-bit OS.
# Debian architecture arm64; on Debian: apt-get install g++-aarch64-linux-gnu qemu-user
set(WENDMARK_CROSS_TRIPLE aarch64-linux-gnu)
set(WENDMARK_CROSS_CPU aarch64)
set(WENDMARK_QEMU_CPU aarch64)
set(WENDMARK_CROSS_LOADER ld-linux-aarch64.so.1)
set(WENDMARK_DEB_ARCH arm64)
set(WENDMARK_CROSS_MULTIARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
