#!/usr/bin/env bash
# `make demo`: the whole flow against a local development service, without an account.
# Starts the service on a free loopback port, makes a demo home with a few realistic Codex,
# Claude Code and Pi logs (or uses your own with DEMO_OWN_LOGS=1), signs in, runs
# `murmex import` in this terminal, shows where the transcript was stored, stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/build/release
work=$root/build/demo
rm -rf "$work/store" "$work/config"
mkdir -p "$work/store" "$work/config"

if [[ "${DEMO_OWN_LOGS:-}" == 1 ]]; then
  demo_home=$HOME
  echo "demo: using your own logs under $HOME (your configuration is not touched)"
else
  demo_home=$work/home
  if [[ ! -d "$demo_home/.codex" ]]; then
    python3 bench/gen_corpus.py --home "$demo_home" --codex 8 --claude 5 --pi 4 --seed demo \
      --scale 0.05 --span-days 14 --user-home /home/you --force --quiet
  fi
fi

"$bin/tools/devservice/murmex-devservice" --port 0 --store "$work/store" --approve-after 1 --interval 1 \
  >"$work/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  grep -q '^listening on ' "$work/service.log" 2>/dev/null && break
  sleep 0.05
done
base_url=$(sed -n 's/^listening on //p' "$work/service.log")
[[ -n "$base_url" ]] || { echo "demo: the development service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
echo "demo: development service at $base_url"

murmex() { HOME="$demo_home" XDG_CONFIG_HOME="$work/config" "$bin/murmex" "$@"; }

echo "demo: \$ murmex login --host $base_url --no-browser"
murmex login --host "$base_url" --no-browser
echo
if [[ -t 0 && -t 1 ]]; then
  echo "demo: \$ murmex import    (choose a source, browse with the arrows, / filters, Enter uploads, q quits)"
  murmex import || true
else
  # No terminal to draw a picker in: import the newest Codex session by its id instead.
  newest=$(ls -t $(find "$demo_home/.codex/sessions" -name '*.jsonl') | head -n 1)
  id=$(head -c 400 "$newest" | grep -o '"id":"[^"]*"' | head -n 1 | cut -d'"' -f4)
  echo "demo: no terminal here; \$ murmex import --source codex $id"
  murmex import --source codex "$id"
fi
echo
stored=$(find "$work/store" -type f ! -name '*.json' | head -n 1)
if [[ -n "$stored" ]]; then
  echo "demo: the service stored the upload at $stored"
else
  echo "demo: nothing was uploaded"
fi
