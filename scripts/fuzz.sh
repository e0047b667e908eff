#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60) over its seed corpus.
#
#   FUZZ_SECONDS=20 make fuzz           the CI smoke
#   FUZZ_ONLY=keys scripts/fuzz.sh      one target (substring of its name)
#   FUZZ_BUILD=build/fuzz               the build directory
#   FUZZ_SEED=1                         a fixed random seed (CI), 0 for a fresh one
#
# New inputs the fuzzer finds go to a scratch corpus under the build directory, not into the
# repository; a crash leaves its input there too and fails the run. Each target's executions
# are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build/fuzz}
only=${FUZZ_ONLY:-}
seed=${FUZZ_SEED:-0}
jobs=${JOBS:-$(nproc)}

if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMURMEX_FUZZ=ON -DMURMEX_SANITIZE=ON -DMURMEX_TESTS=OFF >/dev/null
fi
targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  [[ -z $only || $name == *"$only"* ]] && targets+=("fuzz_$name")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# A small quarantine: the log readers allocate a fresh line buffer per file, and the default
# 256 MB quarantine turns each into page faults (four times slower, same findings).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=$build/fuzz-work/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  log=$work/last.log
  echo "== $name: ${seconds}s"
  if "$build/fuzz/$target" "$work/corpus" "fuzz/corpus/$name" \
      -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    summary+=("$name: ${runs:-?} executions, no crash")
  else
    status=1
    summary+=("$name: FAILED (see $log and $work/artifacts)")
    tail -n 40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
