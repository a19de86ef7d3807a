#!/bin/sh
# Benchmarks of the five programs on the largest bases the formats allow.
# usage: bench/run.sh BUILDDIR   (the build directory, already built)
# Writes bench/RESULTS.md. BENCH_RUNS sets the number of timed runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILDDIR}" && pwd)
data="$build/bench/data"

"$build/bench/bin/bench_gen" "$data"
# The index and info files come from basefix, as on a real board. The C
# rebuild it is timed against must write the very same bytes.
for dir in "$data"/*/; do
  status=0
  (cd "$dir" && "$build/bin/basefix" >/dev/null) || status=$?
  if [ "$status" -ne 1 ]; then
    echo "bench: basefix ended with status $status in $dir" >&2
    exit 2
  fi
  for file in MSGIDX.BBS MSGINFO.BBS; do cp "$dir/$file" "$dir/$file.basefix"; done
  (cd "$dir" && "$build/bench/bin/bench_rebuild" >/dev/null)
  for file in MSGIDX.BBS MSGINFO.BBS; do
    if ! cmp -s "$dir/$file" "$dir/$file.basefix"; then
      echo "bench: bench_rebuild and basefix wrote different $file in $dir" >&2
      exit 2
    fi
    rm "$dir/$file.basefix"
  done
done
# What was measured: the revision, and whether the tree differed from it
# (but for this file of results, which every run rewrites).
revision=$(git -C "$here" describe --always 2>/dev/null || echo unknown)
if ! git -C "$here/.." diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null; then
  revision="$revision with changes"
fi
exec "$build/bench/bin/bench_run" "$build/bin" "$build/bench/bin" "$data" \
  "$here/RESULTS.md" "${BENCH_RUNS:-41}" "$revision"
