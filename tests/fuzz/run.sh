#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS seconds
# (30 when unset), one after the other, starting from the seeds and the
# regression inputs in this folder. New inputs gather in the build
# directory; a failing input is saved there under artifacts/ and ends the
# run with a non-zero status.
#   FUZZ_SECONDS=600 tests/fuzz/run.sh            # every target
#   FUZZ_TARGETS="postscan roster" tests/fuzz/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD:-$here/../../build-fuzz}
seconds=${FUZZ_SECONDS:-30}
targets=${FUZZ_TARGETS:-basefix postscan roster menuconv cfgsync}

CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} \
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

# The harness makes each input's directory on a memory file system when
# there is one; the figure per second depends on it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; else scratch=${TMPDIR:-/tmp}; fi
echo "scratch directories under $scratch"

for t in $targets; do
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  dirs=("$corpus" "$here/corpus/$t")
  [ -d "$here/regressions/$t" ] && dirs+=("$here/regressions/$t")
  # Room for a little more than 99 headers, the most one board keeps.
  max_len=12000
  [ "$t" = postscan ] && max_len=24000
  log=$build/$t.log
  echo "== $t: ${seconds}s"
  if ! "$build/${t}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$t: the fuzzer found a failing input; see $artifacts" >&2
    exit 1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$t: ${execs:-?} executions, ${rate:-?} exec/s, no failure"
done
