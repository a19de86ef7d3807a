#!/bin/sh
# Checks that each layer includes only itself and the layers below it:
#   formats/   record layouts and text fields: formats/ alone
#   platform/  the system: formats/ and platform/
#   core/      formats/, the platform's interface (platform/platform.h), core/
#   programs   the above and their own folder; tools/ and bench/ also the
#              menu layouts that menuconv/menu_records.h publishes
# The build runs it, so an include that runs back up fails the build.
# Fails naming each file, line and header that breaks the rule.
#
# usage: tools/layer_check.sh [STAMP]   (STAMP: touched when all is well)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here" || exit 2

# The programs' folders, from the build's list of them.
programs=$(sed -n 's/^set(WENDMARK_PROGRAMS \(.*\))$/\1/p' cmake/programs.cmake)
if [ -z "$programs" ]; then
  echo "layer_check: no set(WENDMARK_PROGRAMS ...) line in cmake/programs.cmake" >&2
  exit 2
fi
below_core='formats/ platform/platform.h core/'

allowed_for() {
  case $1 in
    formats/*) echo 'formats/' ;;
    platform/*) echo 'formats/ platform/' ;;
    core/*) echo "$below_core" ;;
    tools/* | bench/*) echo "$below_core menuconv/menu_records.h tools/ bench/" ;;
    *) echo "$below_core ${1%%/*}/" ;;
  esac
}

failed=0
for dir in formats platform core $programs tools bench; do
  for file in $(find "$dir" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort); do
    allowed=$(allowed_for "$file")
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
      sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*$/\1 \2/' |
      while read -r line header; do
        ok=0
        for prefix in $allowed; do
          case $header in "$prefix"*) ok=1 ;; esac
        done
        if [ "$ok" -eq 0 ]; then
          echo "layer_check: $file:$line: includes \"$header\", which is not below it" >&2
          echo x
        fi
      done | grep -q x && failed=1
  done
done

if [ "$failed" -ne 0 ]; then
  echo "layer_check: FAILED: a layer includes one above it or beside it (see tools/layer_check.sh)" >&2
  exit 1
fi
[ $# -ge 1 ] && : >"$1"
exit 0
