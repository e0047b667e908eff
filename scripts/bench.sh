#!/usr/bin/env bash
# `make bench`: a release build with the benchmark programs, the generated corpus (made once,
# kept under build/bench), then every bench/*.sh in name order. Each script prints its figures
# as ratios against reference commands timed in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMEX_TESTS=OFF -DMURMEX_BENCH=ON -DMURMEX_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

export MURMEX="$build/murmex" BENCH_BUILD="$build" BENCH_WORK="$root/build/bench"
export CORPUS_HOME="$BENCH_WORK/corpus-home"
mkdir -p "$BENCH_WORK"
if [[ ! -f "$CORPUS_HOME/corpus-manifest.jsonl" ]]; then
  echo "bench: generating the corpus (once) in $CORPUS_HOME"
  python3 bench/gen_corpus.py --home "$CORPUS_HOME" --codex 5000 --claude 3000 --pi 1000 \
    --seed 1 --big-lines --jobs "$(nproc)" --force --quiet
fi
for script in bench/*.sh; do
  [[ -n "${BENCH_ONLY:-}" && "$script" != *"$BENCH_ONLY"* ]] && continue
  echo "== $script"
  bash "$script"
done
