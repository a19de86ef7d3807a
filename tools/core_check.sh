#!/bin/sh
# Checks that the core stays the freestanding C++ a 16-bit DOS build needs:
# everything outside platform/ that a program is built from (formats/,
# core/ and the programs' folders), but each program's main.cpp. Every
# source of it
#   - includes only the headers listed below, and no platform header, and
#   - compiles with exceptions and RTTI off, freestanding.
# Fails naming each file and header that breaks the rule. What the programs
# link is checked by tools/runtime_check.sh, in the build.
#
# usage: tools/core_check.sh [CXX [GENERATED]]   (a clang++ by default;
# GENERATED: the build's folder of generated headers, core/version.h)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cxx=${1:-clang++}
generated=${2:-.}
cd "$here" || exit 2

# The headers the core may include. Each is header-only in practice,
# allocates nothing behind the caller's back and, with exceptions off,
# throws nothing; none reaches the operating system. Everything else is
# out, by name or not: the streams (<iostream>, <sstream>, <fstream>, ...,
# static initialisation and locales), <string>, <vector>, <map>, <list>,
# <deque>, <memory> and <functional> (the heap, and bad_alloc as the only
# word for its failure), <filesystem>, <locale>, <thread>, <mutex>,
# <chrono> and <random> (the system), <stdexcept>, <exception> and
# <typeinfo> (exceptions and RTTI are off), and the C library's services
# (<cstdio>, <cstdlib>, <ctime>, <csignal>) and system headers (unistd.h,
# windows.h, fcntl.h, dos.h, ...), which only platform/ uses.
allowed='algorithm array bit cerrno climits compare concepts cstddef cstdint cstring
initializer_list limits new optional span string_view type_traits utility'

# The programs' folders, from the build's list of them.
programs=$(sed -n 's/^set(WENDMARK_PROGRAMS \(.*\))$/\1/p' cmake/programs.cmake)
if [ -z "$programs" ]; then
  echo "core_check: no set(WENDMARK_PROGRAMS ...) line in cmake/programs.cmake" >&2
  exit 2
fi
sources=$(for dir in formats core $programs; do ls "$dir"/*.h "$dir"/*.cpp; done |
  grep -v '/main\.cpp$')

failed=0
for file in $sources; do
  # `#include <name>` and `#include "name"`, with their line numbers.
  grep -n '^[[:space:]]*#[[:space:]]*include' "$file" |
    sed 's/^\([0-9]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*\(.*\)$/\1 \2/' >"${TMPDIR:-/tmp}/core_check.$$"
  while read -r line header; do
    case $header in
      \<*\>)
        name=${header#<}
        name=${name%>}
        case " $(echo $allowed) " in
          *" $name "*) ;;
          *)
            echo "core_check: $file:$line: includes $header, which the core may not use" >&2
            failed=1
            ;;
        esac
        ;;
      \"platform/platform.h\") ;;
      \"platform/*)
        echo "core_check: $file:$line: includes $header, a platform file" >&2
        failed=1
        ;;
    esac
  done <"${TMPDIR:-/tmp}/core_check.$$"
  rm -f "${TMPDIR:-/tmp}/core_check.$$"
done

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "core_check: $cxx not found; the headers were checked, the compilation was not" >&2
  [ "$failed" -eq 0 ] && exit 77
  exit 1
fi
# Each source alone, headers as headers, so that each stands on its own;
# as many at once as there are processors.
for file in $sources; do echo "$file"; done |
  xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} sh -c '
    case $1 in *.h) lang=c++-header ;; *) lang=c++ ;; esac
    "$0" -std=c++20 -fno-exceptions -fno-rtti -ffreestanding -fsyntax-only \
      -Wall -Wextra -Wpedantic -Werror -I. -I"$2" -x "$lang" "$1" && exit 0
    echo "core_check: $1 does not compile without exceptions and RTTI, freestanding" >&2
    exit 1' "$cxx" {} "$generated" ||
  failed=1

if [ "$failed" -ne 0 ]; then
  echo "core_check: FAILED: the core must stay freestanding (see tools/core_check.sh)" >&2
  exit 1
fi
echo "core_check: $(echo "$sources" | wc -w) core sources, freestanding"
