#!/usr/bin/env bash
# Upload of a 200 MB session log to the local development service: the client's uploadImport
# (through murmex-devupload) against `curl -F file=@...` to the same service, in the same run.
# Targets: wall time at most 1.2x curl's, peak memory at most 1.1x the file's size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build/bench-release}
work=${BENCH_WORK:-build/bench}
size=${UPLOAD_BYTES:-200000000}
runs=${UPLOAD_RUNS:-3}
service_bin=$build/tools/devservice/murmex-devservice
upload_bin=$build/tools/devservice/murmex-devupload
cmake --build "$build" --target murmex-devservice murmex-devupload >/dev/null

mkdir -p "$work"
file=$work/upload-$size.jsonl
if [[ ! -f "$file" || $(stat -c %s "$file") -ne $size ]]; then
  # `yes` ends by SIGPIPE once head has enough, which pipefail would count as a failure.
  yes '{"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Refactored the upload path; the body is built in place and sent without a copy."}]}}' |
    head -c "$size" >"$file" || true
  [[ $(stat -c %s "$file") -eq $size ]] || { echo "service_upload: cannot write $file" >&2; exit 1; }
fi

log=$(mktemp)
"$service_bin" --port 0 >"$log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; rm -f "$log" "$log".*' EXIT
for _ in $(seq 200); do grep -q '^listening on ' "$log" && break; sleep 0.05; done
base=$(sed -n 's/^listening on //p' "$log")
[[ -n "$base" ]] || { echo "service_upload: the development service did not start" >&2; exit 1; }

# measure NAME CMD...: wall seconds and peak RSS (KiB) of one run, appended to $log.NAME
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$log.time" "$@" >/dev/null
  cat "$log.time" >>"$log.$name"
}
# Warm the page cache and the service once, then alternate the two clients.
"$upload_bin" "$base" dev-token codex "$file" >/dev/null
for _ in $(seq "$runs"); do
  measure murmex "$upload_bin" "$base" dev-token codex "$file"
  measure curl curl -sS -f -o /dev/null -H "Authorization: Bearer dev-token" \
    -F kind=codex -F visibility=private -F "file=@$file" "$base/api/cli/imports"
done

best() { sort -n "$log.$1" | head -1 | cut -d' ' -f1; }
peak() { cut -d' ' -f2 "$log.$1" | sort -n | tail -1; }
awk -v mw="$(best murmex)" -v cw="$(best curl)" -v mr="$(peak murmex)" -v cr="$(peak curl)" -v size="$size" '
BEGIN {
  wall = mw / cw; mem = mr * 1024 / size
  printf "upload %d MB, best of runs: murmex %.2f s, curl %.2f s, ratio %.2f (target <= 1.20) %s\n",
    size / 1e6, mw, cw, wall, (wall <= 1.2 ? "met" : "MISSED")
  printf "peak RSS: murmex %.1f MB = %.2fx the file (target <= 1.10) %s; curl %.1f MB\n",
    mr * 1024 / 1e6, mem, (mem <= 1.1 ? "met" : "MISSED"), cr * 1024 / 1e6
}'
