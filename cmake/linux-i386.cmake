# 32-bit PCs (i686).
# Debian architecture i386; on Debian: apt-get install g++-i686-linux-gnu qemu-user
set(WENDMARK_CROSS_TRIPLE i686-linux-gnu)
set(WENDMARK_CROSS_CPU i686)
set(WENDMARK_QEMU_CPU i386)
set(WENDMARK_CROSS_LOADER ld-linux.so.2)
set(WENDMARK_DEB_ARCH i386)
# Debian keeps its libraries under the name of the architecture, not of
# the compiler (i686).
set(WENDMARK_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
