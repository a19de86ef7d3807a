#!/bin/sh
# The target's own C library package, unpacked into DIR, for the tests and
# the package of a Linux cross build: cmake/cross-libc.sh ARCH DIR (make
# test-cross and make deb do it).
# The cross compiler's copy of the C library, which qemu runs the programs
# with, comes without the iconv modules, and so without every code page but
# UTF-8; the tests take those modules from here. apt-get can fetch the
# package only once dpkg knows the architecture (as root:
# dpkg --add-architecture ARCH && apt-get update); nothing is installed.
set -eu
arch=$1
dir=$2
[ -f "$dir/.unpacked" ] && [ -f "$dir/DEBIAN/symbols" ] && exit 0
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "cross-libc: dpkg does not know $arch; as root: dpkg --add-architecture $arch && apt-get update" >&2
  exit 1
fi
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# As root apt would hand the download to its own user, which cannot write
# into a private temporary directory.
(cd "$download" && apt-get download -q -o APT::Sandbox::User=root "libc6:$arch" >/dev/null)
rm -rf "$dir"
mkdir -p "$dir"
dpkg-deb -x "$download"/libc6_*_"$arch".deb "$dir"
# Its symbols file, where dpkg-shlibdeps looks for a library that no
# installed package holds: the package's dependency on the C library is
# then computed as a native build's is (cmake/packaging.cmake).
dpkg-deb -e "$download"/libc6_*_"$arch".deb "$dir/DEBIAN"
# The locales are the build machine's, in its byte order: a big-endian
# target gets its own C.UTF-8 (localedef, with the locales package).
if [ "$(dpkg-architecture -a"$arch" -qDEB_HOST_ARCH_ENDIAN 2>/dev/null)" = big ]; then
  mkdir -p "$dir/locale"
  localedef --big-endian -i C -f UTF-8 "$dir/locale/C.utf8"
fi
touch "$dir/.unpacked"
