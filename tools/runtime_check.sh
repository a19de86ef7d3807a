#!/bin/sh
# Checks that a linked program carries nothing of a C++ runtime: the
# programs and the layers under them throw nothing, ask no type at run time
# and guard no static, so no unwinder, personality routine, type
# information, guard, demangler or C++ library code has a place in them.
# The links already leave the C++ library out (-nodefaultlibs on Linux and
# Windows, -nostdlib with a runtime of our own on DOS), so a use of it fails
# there; this names what crept in all the same, from any library:
#   - the link map may list no C++ runtime library among the link's inputs
#     (libstdc++, libsupc++, libc++, libc++abi, libgcc_eh, libgcc_s,
#     libunwind), and
#   - the program may define or need none of the symbols below.
# tools/core_check.sh keeps the sources freestanding; this checks the
# result. The build runs it after each program's link and writes STAMP
# when it passes.
#
# usage: tools/runtime_check.sh NM PROGRAM MAP [STAMP]
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 NM PROGRAM MAP [STAMP]" >&2
  exit 2
fi
nm=$1
program=$2
map=$3
stamp=${4:-}
name=$(basename "$program")

# A library's own file name (no folder after it), wherever the map puts it.
libraries='(^|[/[:space:]("])lib(stdc\+\+|supc\+\+|c\+\+abi|c\+\+|gcc_eh|gcc_s|unwind)[-._][^/[:space:]():]*'
# The entry points of the C++ runtime: the unwinder and the personality
# routines, the exception and guard calls, the demangler, the type
# information classes, std::terminate, the library's throwing helpers
# (behind substr(), at(), a vector's growth), and its strings and streams.
# Not the few names a C library defines too (__cxa_atexit,
# __cxa_finalize), nor the DOS runtime's own __cxa_pure_virtual and
# operator new; the header-only templates (std::sort, string_view) are
# the program's own code.
symbols='^_?(_Unwind_|__gxx_personality|__gcc_personality|__cxa_(allocate_exception|free_exception|throw|rethrow|begin_catch|end_catch|call_unexpected|current_exception_type|get_exception_ptr|guard_|demangle|bad_|throw_bad|deleted_virtual|vec_)|_ZSt9terminate|_ZSt[0-9]+__throw_|_ZN10__cxxabiv|_ZTVN10__cxxabiv|_ZTI|_ZTS|_ZN9__gnu_cxx27__verbose_terminate_handler|_ZNK?St7__cxx11|_ZNK?Ss|_ZNSt8ios_base|_ZSt4(cout|cerr|cin))'

failed=0
if [ ! -f "$map" ]; then
  echo "runtime_check: $name: no link map $map" >&2
  exit 1
fi
found=$(grep -oE "$libraries" "$map" | sed 's/^[/[:space:]("]//' | sort -u)
if [ -n "$found" ]; then
  for library in $found; do
    echo "runtime_check: $name: linked with $library (see $map)" >&2
  done
  failed=1
fi

listing=$("$nm" "$program") || {
  echo "runtime_check: $name: $nm could not list its symbols" >&2
  exit 1
}
found=$(echo "$listing" | awk '{ print $NF }' | grep -E "$symbols" | sort -u)
if [ -n "$found" ]; then
  for symbol in $found; do
    echo "runtime_check: $name: has the C++ runtime's $symbol" >&2
  done
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "runtime_check: FAILED: $name must link no C++ runtime (see tools/runtime_check.sh)" >&2
  exit 1
fi
[ -z "$stamp" ] || : >"$stamp"
