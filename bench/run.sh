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
# rebuild it is timed against must write the very same bytes, as the
# least-work cfgsync and menuconv must print and write what theirs do.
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
  # The least-work cfgsync must print and write what cfgsync does, on a new
  # CONFIG.BBS and over one.
  for run in new over; do
    [ "$run" = new ] && rm -f "$dir/CONFIG.BBS"
    status=0
    (cd "$dir" && "$build/bin/cfgsync" >said.cfgsync) || status=$?
    mv "$dir/CONFIG.BBS" "$dir/CONFIG.BBS.cfgsync"
    [ "$run" = over ] && cp "$dir/CONFIG.BBS.cfgsync" "$dir/CONFIG.BBS"
    (cd "$dir" && "$build/bench/bin/bench_cfgsync" >said.least)
    if [ "$status" -ne 1 ] || ! cmp -s "$dir/said.cfgsync" "$dir/said.least" ||
       ! cmp -s "$dir/CONFIG.BBS" "$dir/CONFIG.BBS.cfgsync"; then
      echo "bench: bench_cfgsync and cfgsync differ ($run CONFIG.BBS) in $dir" >&2
      exit 2
    fi
    rm "$dir/said.cfgsync" "$dir/said.least" "$dir/CONFIG.BBS.cfgsync"
  done
done
# And the least-work menuconv what menuconv does.
dir="$data/full"
for old in "$dir"/MENU*.RA2; do
  name=$(basename "$old")
  status=0
  (cd "$dir" && "$build/bin/menuconv" "$name" CHECK.MNU >said.menuconv) || status=$?
  mv "$dir/CHECK.MNU" "$dir/CHECK.MNU.menuconv"
  (cd "$dir" && "$build/bench/bin/bench_menuconv" "$name" CHECK.MNU >said.least)
  if [ "$status" -ne 1 ] || ! cmp -s "$dir/said.menuconv" "$dir/said.least" ||
     ! cmp -s "$dir/CHECK.MNU" "$dir/CHECK.MNU.menuconv"; then
    echo "bench: bench_menuconv and menuconv differ on $name" >&2
    exit 2
  fi
  rm "$dir/said.menuconv" "$dir/said.least" "$dir/CHECK.MNU" "$dir/CHECK.MNU.menuconv"
done
# What was measured: the revision, and whether the tree differed from it
# (but for this file of results, which every run rewrites).
revision=$(git -C "$here" describe --always 2>/dev/null || echo unknown)
if ! git -C "$here/.." diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null; then
  revision="$revision with changes"
fi
exec "$build/bench/bin/bench_run" "$build/bin" "$build/bench/bin" "$data" \
  "$here/RESULTS.md" "${BENCH_RUNS:-41}" "$revision"
