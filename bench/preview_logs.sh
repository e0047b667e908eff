#!/usr/bin/env bash
# Transcript previews of big logs. The Pi preview reads and decodes the whole log, so it is
# compared with `rg -c .` over the same file (target: at most 2x). The Codex and Claude Code
# previews stop at the line cap, so a 100 MB log must cost no more than 10 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${BENCH_BUILD:?run through scripts/bench.sh}" "${BENCH_WORK:?run through scripts/bench.sh}"
bin=$BENCH_BUILD/bench/preview_bench
logs=$BENCH_WORK/preview-logs
if [[ ! -f $logs/done ]]; then
  echo "preview: generating the big logs (once) in $logs"
  python3 bench/preview_gen.py "$logs" && touch "$logs/done"
fi
cat "$logs"/*.jsonl >/dev/null  # warm page cache

hyperfine -N -w 3 -r 15 --export-json "$logs/pi.json" \
  "rg -c . $logs/pi.jsonl" "$bin pi $logs/pi.jsonl"
python3 - "$logs/pi.json" <<'PY'
import json, sys
rg, pi = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
ratio = pi / rg
print("preview pi 128 MB: %.1f ms, rg -c . %.1f ms, ratio %.2fx (target <= 2x) %s"
      % (pi * 1e3, rg * 1e3, ratio, "OK" if ratio <= 2 else "MISSED"))
PY

for source in codex claude; do
  ms=$("$bin" "$source" "$logs/$source.jsonl" 30 | awk '/median_ms/ {print $2}')
  verdict=$(awk -v ms="$ms" 'BEGIN { print (ms <= 10 ? "OK" : "MISSED") }')
  echo "preview $source 100 MB: median $ms ms in process (target <= 10 ms) $verdict"
done
# The same two as whole processes, start-up included, for reference.
hyperfine -N -w 3 -r 20 "$bin codex $logs/codex.jsonl" "$bin claude $logs/claude.jsonl" \
  "$bin lines /dev/null"
