#!/usr/bin/env bash
# Import command: time to the picker's first frame on the default corpus, and an import by
# session id up to the upload against `rg -l -F ID` over the Codex sessions.
set -euo pipefail
work=$BENCH_WORK/import
mkdir -p "$work"
config=$work/config.json
svc=$BENCH_BUILD/tools/devservice/murmex-devservice

"$svc" --port 0 --store "$work/store" >"$work/service.log" 2>&1 &
svc_pid=$!
trap 'kill $svc_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do grep -q '^listening on ' "$work/service.log" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$work/service.log")
printf '{"base_url":"%s","api_token":"dev-token"}' "$base" >"$config"

for kind in codex claude pi; do
  ms=$(/usr/bin/python3 bench/import_first_frame.py "$MURMEX" "$CORPUS_HOME" "$config" "$kind" 7)
  echo "first frame, import --source $kind: ${ms} ms (target <= 60 ms for codex)"
done

sessions=$CORPUS_HOME/.codex/sessions
newest=$(find "$sessions" -name '*.jsonl' -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
id=$(head -c 2000 "$newest" | grep -o '"id":"[^"]*"' | head -n 1 | cut -d'"' -f4)
echo "newest session: $id"
hyperfine -N -w 2 -r 10 --export-json "$work/byid.json" \
  "rg -l -F $id $sessions" \
  "env HOME=$CORPUS_HOME $MURMEX import --source codex --config $config $id" >/dev/null
python3 - "$work/byid.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
rg, mx = r[0]["mean"], r[1]["mean"]
print(f"import <newest id> (with upload): {mx*1000:.1f} ms; rg -l -F: {rg*1000:.1f} ms; ratio {mx/rg:.3f} (target <= 0.1)")
PY
