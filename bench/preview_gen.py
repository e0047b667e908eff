#!/usr/bin/env python3
"""Writes one big session log per agent for the preview benchmarks.

    preview_gen.py OUT_DIR [--codex-mb 100] [--claude-mb 100] [--pi-mb 128] [--seed 1]

Makes OUT_DIR/codex.jsonl, OUT_DIR/claude.jsonl and OUT_DIR/pi.jsonl: long sessions of
prompts, multi-line replies, tool calls and tool outputs of a few bytes to 50 KB, with
escapes, CJK and emoji in the text. The Pi log branches now and then, so its active branch
is a real walk through the tree. Same arguments, same bytes.
"""
import argparse
import json
import os
import random

WORDS = ("the a test build fix error file line function return value module parser buffer "
         "index cache read write open close path session log record preview commit branch "
         "merge check run step next because while there which should could 読み込み 修正 "
         "テスト 🚀 ✅ naïve café \"quoted\" back\\slash tab\there").split(" ")


def prose(r, words):
    return " ".join(r.choice(WORDS) for _ in range(words))


def paragraph_text(r, lines):
    return "\n".join(prose(r, r.randint(4, 18)) for _ in range(lines))


def tool_output(r):
    size = min(50_000, int(r.expovariate(1 / 4000.0)) + 20)
    out, total = [], 0
    while total < size:
        line = "%5d  %s" % (len(out) + 1, prose(r, r.randint(3, 14)))
        out.append(line)
        total += len(line) + 1
    return "\n".join(out)


class Writer:
    def __init__(self, path, limit):
        self.f = open(path, "w", encoding="utf-8")
        self.total = 0
        self.limit = limit

    def line(self, obj):
        text = json.dumps(obj, ensure_ascii=False, separators=(",", ":")) + "\n"
        self.f.write(text)
        self.total += len(text.encode("utf-8"))

    def full(self):
        return self.total >= self.limit

    def close(self):
        self.f.close()


def codex(path, limit, r):
    w = Writer(path, limit)
    ts = "2026-01-05T10:00:00.000Z"
    w.line({"timestamp": ts, "type": "session_meta", "payload": {
        "id": "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "timestamp": ts, "cwd": "/home/dev/project",
        "originator": "cli", "cli_version": "0.50.0", "base_instructions": {"text": paragraph_text(r, 200)}}})
    w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "message", "role": "user", "content": [
        {"type": "input_text", "text": "# AGENTS.md instructions for /home/dev/project\n\n" + paragraph_text(r, 30)}]}})
    w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "message", "role": "user", "content": [
        {"type": "input_text", "text": "<environment_context>\n  <cwd>/home/dev/project</cwd>\n</environment_context>"}]}})
    while not w.full():
        prompt = paragraph_text(r, r.randint(1, 4))
        w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "message", "role": "user",
                "content": [{"type": "input_text", "text": prompt}]}})
        w.line({"timestamp": ts, "type": "event_msg", "payload": {"type": "user_message", "message": prompt, "kind": "plain"}})
        for _ in range(r.randint(1, 8)):
            w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "reasoning", "summary": [
                {"type": "summary_text", "text": prose(r, 30)}], "encrypted_content": "gAAAA" + "x" * r.randint(200, 3000)}})
            call = "call_%08x" % r.getrandbits(32)
            w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "function_call", "name": "shell",
                    "arguments": json.dumps({"command": ["bash", "-lc", prose(r, 6)]}), "call_id": call}})
            w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "function_call_output", "call_id": call,
                    "output": json.dumps({"output": tool_output(r), "metadata": {"exit_code": 0}})}})
            w.line({"timestamp": ts, "type": "event_msg", "payload": {"type": "token_count", "info": {"total": r.randint(1, 10**6)}}})
        reply = paragraph_text(r, r.randint(2, 20))
        w.line({"timestamp": ts, "type": "event_msg", "payload": {"type": "agent_message", "message": reply}})
        w.line({"timestamp": ts, "type": "response_item", "payload": {"type": "message", "role": "assistant",
                "content": [{"type": "output_text", "text": reply}]}})
    w.close()


def claude(path, limit, r):
    w = Writer(path, limit)
    base = {"sessionId": "5b0e6f3c-1d2a-4b7e-9c8d-0a1b2c3d4e5f", "cwd": "/home/dev/project", "version": "2.0.1",
            "gitBranch": "main", "userType": "external", "isSidechain": False}
    w.line({"type": "summary", "summary": "Benchmark session", "leafUuid": "x"})
    parent = None
    n = 0
    while not w.full():
        n += 1
        uid = "u-%d" % n
        w.line(dict(base, type="user", uuid=uid, parentUuid=parent, timestamp="2026-01-05T10:00:00.000Z",
                    message={"role": "user", "content": paragraph_text(r, r.randint(1, 4))}))
        parent = uid
        for k in range(r.randint(1, 8)):
            aid, tid = "a-%d-%d" % (n, k), "toolu_%08x" % r.getrandbits(32)
            w.line(dict(base, type="assistant", uuid=aid, parentUuid=parent, requestId="req_1", message={
                "id": "msg_1", "type": "message", "role": "assistant", "model": "claude", "content": [
                    {"type": "thinking", "thinking": prose(r, 40), "signature": "s" * 300},
                    {"type": "tool_use", "id": tid, "name": "Bash", "input": {"command": prose(r, 6)}}],
                "usage": {"input_tokens": 10, "output_tokens": 20}}))
            rid = "r-%d-%d" % (n, k)
            w.line(dict(base, type="user", uuid=rid, parentUuid=aid, message={"role": "user", "content": [
                {"type": "tool_result", "tool_use_id": tid, "content": tool_output(r)}]},
                toolUseResult={"stdout": tool_output(r), "stderr": "", "interrupted": False}))
            parent = rid
        fid = "f-%d" % n
        w.line(dict(base, type="assistant", uuid=fid, parentUuid=parent, message={
            "role": "assistant", "content": [{"type": "text", "text": paragraph_text(r, r.randint(2, 20))}]}))
        parent = fid
    w.close()


def pi(path, limit, r):
    w = Writer(path, limit)
    w.line({"type": "session", "version": 3, "id": "7d2c9b1e-0f4a-4c3d-8e2b-1a2b3c4d5e6f",
            "timestamp": "2026-01-05T10:00:00.000Z", "cwd": "/home/dev/project"})
    ids = []
    leaf = None

    def entry(kind, body):
        nonlocal leaf
        i = "%08x" % r.getrandbits(32)
        w.line(dict({"type": kind, "id": i, "parentId": leaf, "timestamp": "2026-01-05T10:00:00.000Z"}, **body))
        ids.append(i)
        leaf = i

    entry("model_change", {"provider": "anthropic", "modelId": "claude"})
    entry("session_info", {"name": "benchmark session"})
    turn_ends = []
    while not w.full():
        if turn_ends and r.random() < 0.05:
            leaf = r.choice(turn_ends)  # branch: continue from an earlier answer
        entry("message", {"message": {"role": "user", "content": [
            {"type": "text", "text": paragraph_text(r, r.randint(1, 4))}], "timestamp": 1}})
        for _ in range(r.randint(1, 8)):
            call = "toolu_%08x" % r.getrandbits(32)
            entry("message", {"message": {"role": "assistant", "content": [
                {"type": "thinking", "thinking": prose(r, 40)},
                {"type": "toolCall", "id": call, "name": "bash", "arguments": {"command": prose(r, 6)}}],
                "usage": {"input": 10, "output": 20}, "stopReason": "toolUse", "timestamp": 2}})
            entry("message", {"message": {"role": "toolResult", "toolCallId": call, "toolName": "bash",
                  "content": [{"type": "text", "text": tool_output(r)}], "isError": False, "timestamp": 3}})
        entry("message", {"message": {"role": "assistant", "content": [
            {"type": "text", "text": paragraph_text(r, r.randint(2, 20))}], "stopReason": "stop", "timestamp": 4}})
        turn_ends.append(leaf)
    w.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--codex-mb", type=float, default=100)
    ap.add_argument("--claude-mb", type=float, default=100)
    ap.add_argument("--pi-mb", type=float, default=128)
    ap.add_argument("--seed", default="1")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    mb = 1 << 20
    codex(os.path.join(a.out, "codex.jsonl"), int(a.codex_mb * mb), random.Random(a.seed + ":codex"))
    claude(os.path.join(a.out, "claude.jsonl"), int(a.claude_mb * mb), random.Random(a.seed + ":claude"))
    pi(os.path.join(a.out, "pi.jsonl"), int(a.pi_mb * mb), random.Random(a.seed + ":pi"))


if __name__ == "__main__":
    main()
