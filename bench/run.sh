#!/bin/sh
# Benchmarks of the five programs on the largest bases the formats allow.
# usage: bench/run.sh BUILDDIR   (the build directory, already built)
# Writes bench/RESULTS.md. BENCH_RUNS sets the number of timed runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILDDIR}" && pwd)
data="$build/bench/data"

"$build/bench/bin/bench_gen" "$data"
# The index and info files come from basefix, as on a real board.
for dir in "$data"/*/; do
  status=0
  (cd "$dir" && "$build/bin/basefix" >/dev/null) || status=$?
  if [ "$status" -ne 1 ]; then
    echo "bench: basefix ended with status $status in $dir" >&2
    exit 2
  fi
done
revision=$(git -C "$here" describe --always --dirty 2>/dev/null || echo unknown)
exec "$build/bench/bin/bench_run" "$build/bin" "$build/bench/bin" "$data" \
  "$here/RESULTS.md" "${BENCH_RUNS:-21}" "$revision"
