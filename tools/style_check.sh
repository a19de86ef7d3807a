#!/bin/sh
# Checks the house style of the sources (ctest: Style.Format, Style.Tidy):
#   format  every C++ and C source is as clang-format lays it out
#           (.clang-format), changing nothing;
#   tidy    the sources that are no tests pass clang-tidy (.clang-tidy: the
#           names, and a few cheap checks of real faults), compiled as the
#           build BUILD compiles them (its compile_commands.json).
# Exits 77 where the tool is missing, or the build has no compile commands.
#
# usage: tools/style_check.sh format [CLANG_FORMAT]
#        tools/style_check.sh tidy BUILD [CLANG_TIDY]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here" || exit 2

programs=$(sed -n 's/^set(WENDMARK_PROGRAMS \(.*\))$/\1/p' cmake/programs.cmake)
if [ -z "$programs" ]; then
  echo "style_check: no set(WENDMARK_PROGRAMS ...) line in cmake/programs.cmake" >&2
  exit 2
fi
# The folders of the code that ships; the tests are formatted too, but
# have names of their own (TEST() makes CamelCase functions).
shipped="formats platform core $programs tools bench"

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

case ${1:-} in
  format)
    tool=${2:-clang-format}
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "style_check: $tool not found; the layout was not checked" >&2
      exit 77
    fi
    files=$(find $shipped tests -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort)
    # --dry-run -Werror: a warning, and a failure, for each change it would make.
    if ! printf '%s\n' $files | xargs -P "$jobs" -n 8 "$tool" --dry-run -Werror; then
      echo "style_check: FAILED: lay the files out with $tool -i (see .clang-format)" >&2
      exit 1
    fi
    echo "style_check: $(printf '%s\n' $files | wc -l) files laid out as .clang-format says"
    ;;
  tidy)
    build=${2:?usage: tools/style_check.sh tidy BUILD [CLANG_TIDY]}
    tool=${3:-clang-tidy}
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "style_check: $tool not found; the names were not checked" >&2
      exit 77
    fi
    if [ ! -f "$build/compile_commands.json" ]; then
      echo "style_check: no $build/compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
      exit 77
    fi
    dirs=$(printf '%s|' $shipped)
    files=$(sed -n 's#^ *"file": *"\(.*\)",\{0,1\}$#\1#p' "$build/compile_commands.json" |
      sed "s#^$here/##" | grep -E "^(${dirs%|})/" | sort -u)
    if [ -z "$files" ]; then
      echo "style_check: no sources of the tree in $build/compile_commands.json" >&2
      exit 2
    fi
    # The build's g++ flags that clang does not know (link-time
    # optimisation's) are no finding, whatever -Werror says.
    if ! printf '%s\n' $files | xargs -P "$jobs" -n 4 "$tool" -p "$build" --quiet \
      --extra-arg=-Wno-ignored-optimization-argument --extra-arg=-Wno-unknown-warning-option \
      2>/dev/null; then
      echo "style_check: FAILED: clang-tidy's findings are above (see .clang-tidy)" >&2
      exit 1
    fi
    echo "style_check: $(printf '%s\n' $files | wc -l) sources pass clang-tidy"
    ;;
  *)
    echo "usage: tools/style_check.sh format [CLANG_FORMAT] | tidy BUILD [CLANG_TIDY]" >&2
    exit 2
    ;;
esac
