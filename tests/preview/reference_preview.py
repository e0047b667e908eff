#!/usr/bin/env python3
"""The transcript previews, written plainly from their rules, checked against preview_dump.

    reference_preview.py PREVIEW_DUMP GEN_CORPUS

Generates a small corpus (big lines, lone surrogates and cut-off last lines included), adds
variants of some of its logs (CRLF line ends, invalid UTF-8 bytes), runs every log through all
three previews with PREVIEW_DUMP and compares each result byte for byte with this reading.
"""
import json
import os
import subprocess
import sys
import tempfile

LIMIT = 2 << 20
MAX_LINES = 300
MARKER = "... (truncated)"
WHITE = "".join(chr(c) for c in [*range(0x09, 0x0E), 0x20, 0x85, 0xA0, 0x1680, *range(0x2000, 0x200B),
                                 0x2028, 0x2029, 0x202F, 0x205F, 0x3000])
PREFIXES = ("# AGENTS.md instructions", "<environment_context>", "<INSTRUCTIONS>", "# General agent guidelines")


def trim(s):
    return s.strip(WHITE)


def no_surrogates(v):
    if isinstance(v, str):
        return "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in v)
    if isinstance(v, list):
        return [no_surrogates(x) for x in v]
    if isinstance(v, dict):
        return {no_surrogates(k): no_surrogates(x) for k, x in v.items()}
    return v


def reject_constant(name):
    raise ValueError(name)


def records(path):
    """(records, ok): every JSON object line; ok is False when a line reached the limit."""
    with open(path, "rb") as f:
        data = f.read()
    out = []
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for raw in lines:
        if len(raw) >= LIMIT:
            return out, False
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        text = trim(raw.decode("utf-8", "replace"))
        if not text:
            continue
        try:
            value = json.loads(text, parse_constant=reject_constant)
        except ValueError:
            continue
        if value is None:
            out.append({})
        elif isinstance(value, dict):
            out.append(no_surrogates(value))
    return out, True


def s(obj, key):
    v = obj.get(key) if isinstance(obj, dict) else None
    return v if isinstance(v, str) else ""


def o(obj, key):
    v = obj.get(key) if isinstance(obj, dict) else None
    return v if isinstance(v, dict) else {}


def append_message(lines, role, text):
    text = trim(text)
    if not text:
        return
    parts = text.split("\n")
    lines.append((role or "message") + ": " + parts[0])
    for part in parts[1:]:
        if len(lines) >= MAX_LINES:
            return
        lines.append("  " + part)
    if len(lines) < MAX_LINES:
        lines.append("")


def text_from_content(v):
    if isinstance(v, str):
        return trim(v)
    if isinstance(v, dict):
        return trim(s(v, "text"))
    if isinstance(v, list):
        return trim("\n".join(s(e, "text") for e in v if isinstance(e, dict) and s(e, "text")))
    return ""


def typed_parts(v, images):
    if isinstance(v, str):
        return trim(v)
    if not isinstance(v, list):
        return ""
    out = []
    for e in v:
        if not isinstance(e, dict):
            continue
        if s(e, "type") == "text" and s(e, "text"):
            out.append(s(e, "text"))
        elif images and s(e, "type") == "image":
            out.append("[image]")
    return trim("\n".join(out))


def extract(r):
    t = s(r, "type")
    if t == "message":
        return s(r, "role"), text_from_content(r.get("content"))
    if t in ("event_msg", "response_item"):
        p = r.get("payload")
        if not isinstance(p, dict):
            return "", ""
        if t == "event_msg":
            role = s(p, "role") or ("user" if s(p, "type") == "user_message" else "")
            return role, s(p, "message")
        if s(p, "type") == "message":
            return s(p, "role"), text_from_content(p.get("content"))
    role = s(r, "role")
    return (role, text_from_content(r.get("content"))) if role else ("", "")


def codex(path):
    recs, _ = records(path)
    lines, begun, skipped = [], False, False
    for r in recs:
        role, text = extract(r)
        if not text:
            continue
        if role == "system" or trim(text).startswith(PREFIXES):
            skipped = True
            continue
        if not begun and role != "user":
            continue
        append_message(lines, role, text)
        begun = True
        if len(lines) >= MAX_LINES:
            lines.append(MARKER)
            break
    if begun:
        return "\n".join(lines)
    return "System prompt omitted." if skipped else "No user message found."


def claude(path):
    recs, _ = records(path)
    lines, begun, system, summary = [], False, False, ""
    for r in recs:
        t = s(r, "type")
        if t in ("user", "assistant"):
            m = o(r, "message")
            role = s(m, "role") or t
            text = typed_parts(m.get("content"), False)
            if not text or (not begun and role != "user"):
                continue
            append_message(lines, role, text)
            begun = True
            if len(lines) >= MAX_LINES:
                lines.append(MARKER)
                break
        elif t == "system":
            system = True
        elif t == "summary" and not summary:
            summary = s(r, "summary")
    if begun:
        return "\n".join(lines)
    if summary:
        return summary
    return "System messages omitted." if system else "No user message found."


def pi(path):
    recs, ok = records(path)
    if not ok:
        return ""
    index, leaf = {}, None
    for r in recs:
        if s(r, "id"):
            index[s(r, "id")] = r
            leaf = r
    if leaf is not None:
        active, cur = set(), leaf
        while cur is not None and s(cur, "id") not in active:
            active.add(s(cur, "id"))
            cur = index.get(s(cur, "parentId")) if s(cur, "parentId") else None
        recs = [r for r in recs if s(r, "type") == "session" or s(r, "id") in active]
    lines, name = [], ""
    for r in recs:
        t = s(r, "type")
        if t == "session_info" and not name:
            name = s(r, "name")
        elif t == "message":
            m = o(r, "message")
            if s(m, "role") == "user":
                append_message(lines, "user", typed_parts(m.get("content"), True))
            elif s(m, "role") == "assistant":
                append_message(lines, "assistant", typed_parts(m.get("content"), False))
        if len(lines) >= MAX_LINES:
            lines.append(MARKER)
            break
    if lines:
        return "\n".join(lines)
    return name or "No user message found."


def variants(paths, into):
    """CRLF and invalid-UTF-8 copies of a few logs."""
    out = []
    for i, path in enumerate(paths[::9]):
        with open(path, "rb") as f:
            data = f.read()
        crlf = os.path.join(into, "crlf-%d.jsonl" % i)
        with open(crlf, "wb") as f:
            f.write(data.replace(b"\n", b"\r\n"))
        bad = os.path.join(into, "bad-%d.jsonl" % i)
        with open(bad, "wb") as f:
            f.write(data.replace(b"e ", b"e\xff ").replace(b"the", b"t\xe2\x82e"))
        out += [crlf, bad]
    return out


def read_dump(out):
    results, pos = [], 0
    while pos < len(out):
        nl = out.index(b"\n", pos)
        size = int(out[pos:nl])
        results.append(out[nl + 1:nl + 1 + size])
        pos = nl + 1 + size
    return results


def main():
    dump, gen = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        subprocess.run([sys.executable, gen, "--home", home, "--codex", "30", "--claude", "30", "--pi", "30",
                        "--seed", "11", "--scale", "0.3", "--big-lines", "--partial-tail-rate", "0.2",
                        "--force", "--quiet"], check=True, stdout=subprocess.DEVNULL)
        paths = sorted(os.path.join(d, n) for d, _, names in os.walk(home) for n in names if n.endswith(".jsonl"))
        paths += variants(paths, home)
        out = subprocess.run([dump], input="".join(p + "\n" for p in paths).encode(), check=True,
                             stdout=subprocess.PIPE).stdout
        got = read_dump(out)
        assert len(got) == 3 * len(paths), (len(got), len(paths))
        failures = 0
        for i, path in enumerate(paths):
            for k, (name, fn) in enumerate((("codex", codex), ("claude", claude), ("pi", pi))):
                want = fn(path).encode("utf-8")
                if got[3 * i + k] != want:
                    failures += 1
                    if failures <= 5:
                        print("MISMATCH %s %s\n want %r\n got  %r" % (name, os.path.relpath(path, home),
                                                                     want[:300], got[3 * i + k][:300]))
        print("%d logs, %d previews, %d mismatches" % (len(paths), 3 * len(paths), failures))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
