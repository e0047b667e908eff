#!/usr/bin/env bash
# Session discovery and the Codex lookup by id over the corpus (warm page cache), each figure a
# ratio against a reference command timed in the same run:
#   discovery, cap 500, three sources   <= 0.5 x floor and <= 50 ms
#   discovery, no cap                   <= 1.0 x floor
#   lookup of the newest session's id   <= 0.05 x rg
#   lookup of an id no log carries      <= 1.5 x rg
# floor: find every .jsonl under the three roots and read its first line.
set -euo pipefail
: "${BENCH_BUILD:?}" "${BENCH_WORK:?}" "${CORPUS_HOME:?}"
prog="$BENCH_BUILD/bench/sessions_discovery_bench"
out="$BENCH_WORK/sessions"
mkdir -p "$out"
runs="${SESSIONS_BENCH_RUNS:-15}"

sessions="$CORPUS_HOME/.codex/sessions"
roots="$sessions $CORPUS_HOME/.claude/projects $CORPUS_HOME/.pi/agent/sessions"
newest_id=$(python3 - "$CORPUS_HOME/corpus-manifest.jsonl" <<'PY'
import json, sys
best = None
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r["agent"] == "codex" and r["path"].startswith(".codex/sessions/") and r["path"].endswith(".jsonl"):
        if best is None or r["mtime"] > best["mtime"]:
            best = r
print(best["session_id"])
PY
)
unknown_id="ffffffff-0000-4000-8000-000000000000"
found=$(HOME="$CORPUS_HOME" "$prog" --run lookup "$newest_id")
echo "newest codex session: $newest_id -> ${found#"$CORPUS_HOME"/}"

# Warm the page cache once for everything read below.
find $roots -type f -name '*.jsonl' -print0 | xargs -0 cat > /dev/null

hyperfine --style basic --warmup 3 --runs "$runs" --export-json "$out/discovery.json" \
  -n floor "find $roots -name '*.jsonl' -print0 | xargs -0 head -qn1 >/dev/null" \
  -n cap500 "HOME=$CORPUS_HOME $prog --run cap" \
  -n all "HOME=$CORPUS_HOME $prog --run all"
hyperfine --style basic --warmup 2 --runs "$runs" -i --export-json "$out/lookup.json" \
  -n rg-newest "rg -l -F $newest_id $sessions" \
  -n lookup-newest "HOME=$CORPUS_HOME $prog --run lookup $newest_id" \
  -n rg-unknown "rg -l -F $unknown_id $sessions" \
  -n lookup-unknown "HOME=$CORPUS_HOME $prog --run lookup $unknown_id"

python3 - "$out/discovery.json" "$out/lookup.json" <<'PY'
import json, sys
t = {}
for f in sys.argv[1:]:
    for r in json.load(open(f))["results"]:
        t[r["command"]] = r["mean"]
def figure(name, value, ref, limit, abs_ms=None):
    ratio = t[value] / t[ref]
    ok = ratio <= limit and (abs_ms is None or t[value] * 1000 <= abs_ms)
    extra = f", target <= {abs_ms} ms" if abs_ms else ""
    print(f"{name:34s} {t[value]*1000:8.1f} ms  {ratio:6.3f} x {ref} ({t[ref]*1000:.1f} ms)"
          f"  target <= {limit}{extra}  {'ok' if ok else 'MISSED'}")
figure("discovery, cap 500, three sources", "cap500", "floor", 0.5, 50)
figure("discovery, no cap", "all", "floor", 1.0)
figure("lookup, newest session id", "lookup-newest", "rg-newest", 0.05)
figure("lookup, unknown id", "lookup-unknown", "rg-unknown", 1.5)
PY
