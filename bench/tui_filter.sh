#!/usr/bin/env bash
# Log picker filter latency: per keystroke over 10,000 and 100,000 entries (target: at most
# 16 ms at 10,000), against `fzf --filter` on the same 100,000 lines timed in this run (target:
# no slower); and opening the picker on 500 Codex logs with its first preview (target: 20 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build/bench-release}
work=${BENCH_WORK:-build/bench}
bench=$build/bench/tui_filter_bench
cmake --build "$build" --target tui_filter_bench >/dev/null
mkdir -p "$work"
lines=$work/tui_filter_lines_100000.txt
"$bench" --write-lines 100000 "$lines"

json=$work/tui_filter_bench.json
"$bench" --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >/dev/null
fzf_json=$work/tui_filter_fzf.json
FZF_DEFAULT_OPTS= hyperfine --warmup 2 --runs 10 --export-json "$fzf_json" \
  "fzf --filter=webhook < '$lines'" >/dev/null

python3 - "$json" "$fzf_json" <<'PY'
import json, sys
ours = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
fzf_ms = json.load(open(sys.argv[2]))["results"][0]["median"] * 1000
def get(name, key="real_time"):
    b = ours.get(name)
    return None if b is None else b[key]
# A Keystroke iteration types the whole query ("webhook", 7 keys).
k10 = get("Keystroke/10000/real_time") / 7
k100 = get("Keystroke/100000/real_time") / 7
f100 = get("FilterOnly/100000/real_time")
open_ms = get("OpenPicker/real_time")
print(f"keystroke, 10,000 entries:   {k10:.2f} ms (target <= 16 ms)")
print(f"keystroke, 100,000 entries:  {k100:.2f} ms; filter alone {f100:.2f} ms")
print(f"fzf --filter, 100,000 lines: {fzf_ms:.2f} ms -> ratio keystroke/fzf {k100 / fzf_ms:.2f} (target <= 1)")
if open_ms is None:
    print("open picker, 500 logs: skipped (no corpus)")
else:
    print(f"open picker + first frame with preview, 500 logs: {open_ms:.2f} ms (target <= 20 ms)")
PY
