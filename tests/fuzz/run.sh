#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS seconds
# (30 when unset), one after the other, starting from the seeds and the
# regression inputs in this folder. New inputs gather in the build
# directory; a failing input is saved there under artifacts/ and ends the
# run with a non-zero status.
#   FUZZ_SECONDS=600 tests/fuzz/run.sh            # every target
#   FUZZ_TARGETS="postscan roster" tests/fuzz/run.sh
#   FUZZ_WORKERS=4 tests/fuzz/run.sh              # four processes a target
#   FUZZ_SKIP_BUILD=1 ...                         # the targets as already built,
#                                                 # for runs side by side
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD:-$here/../../build-fuzz}
seconds=${FUZZ_SECONDS:-30}
# Every program's target, from the build's list of them.
all_targets=$(sed -n 's/^set(WENDMARK_PROGRAMS \(.*\))$/\1/p' "$here/../../cmake/programs.cmake")
targets=${FUZZ_TARGETS:-$all_targets}
workers=${FUZZ_WORKERS:-1}

if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
  CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} \
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

# Heap errors are caught as well without the stack of every allocation,
# which costs a third of each run; replay a failing input with ASAN_OPTIONS
# set to "" to see where the block was taken and given back.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}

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
  flags=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -print_final_stats=1
         -artifact_prefix="$artifacts/")
  found_before=$(ls "$artifacts" | wc -l)
  echo "== $t: ${seconds}s, $workers worker(s)"
  if [ "$workers" -gt 1 ]; then
    # Each job logs to fuzz-N.log in the current directory; they share the
    # corpus and read one another's finds.
    jobs=$build/jobs/$t
    rm -rf "$jobs" && mkdir -p "$jobs"
    (cd "$jobs" && "$build/${t}_fuzz" -jobs="$workers" -workers="$workers" "${flags[@]}" \
      "${dirs[@]}") >"$log" 2>&1 || true
    logs=("$jobs"/fuzz-*.log)
  else
    "$build/${t}_fuzz" "${flags[@]}" "${dirs[@]}" >"$log" 2>&1 || true
    logs=("$log")
  fi
  if [ "$(ls "$artifacts" | wc -l)" != "$found_before" ] || grep -q "^==[0-9]*==ERROR\|^SUMMARY" "${logs[@]}"; then
    tail -n 60 "${logs[@]}"
    echo "$t: the fuzzer found a failing input; see $artifacts" >&2
    exit 1
  fi
  execs=$(cat "${logs[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s}')
  rate=$(cat "${logs[@]}" | sed -n 's/^stat::average_exec_per_sec: *//p' | awk '{s += $1} END {print s}')
  echo "$t: ${execs:-?} executions, ${rate:-?} exec/s, no failure"
done
