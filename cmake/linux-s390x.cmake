# 64-bit big-endian: the proof that the record formats hold on a big-endian machine.
# Debian architecture s390x; on Debian: apt-get install g++-s390x-linux-gnu qemu-user
set(WENDMARK_CROSS_TRIPLE s390x-linux-gnu)
set(WENDMARK_CROSS_CPU s390x)
set(WENDMARK_QEMU_CPU s390x)
set(WENDMARK_CROSS_LOADER ld64.so.1)
set(WENDMARK_DEB_ARCH s390x)
set(WENDMARK_CROSS_MULTIARCH s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
