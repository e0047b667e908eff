"""The import command in a real terminal: the built-in pickers through a pty (screens read back
with pyte) and the real fzf through tmux, against the development service.

Usage: /usr/bin/python3 import_pty_test.py MURMEX DEVSERVICE
"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "pickers"))
import pty_test  # noqa: E402  (the pty session helper of the picker tests)

MURMEX = DEVSERVICE = None
WAIT = 10.0


def wait_until(predicate, what, show=lambda: ""):
    deadline = time.monotonic() + WAIT
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what + "\n" + show())
        time.sleep(0.02)


class ImportInTerminal(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="murmex-import-pty-"))
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.home = self.dir / "home"
        self.store = self.dir / "store"
        log = open(self.dir / "service.log", "w")
        self.addCleanup(log.close)
        self.service = subprocess.Popen([DEVSERVICE, "--port", "0", "--store", str(self.store)], stdout=log,
                                        stderr=subprocess.STDOUT)
        self.addCleanup(self.service.wait)
        self.addCleanup(self.service.terminate)
        wait_until(lambda: "listening on" in (self.dir / "service.log").read_text(), "the service")
        self.base = (self.dir / "service.log").read_text().split("listening on ")[1].split()[0]
        now = time.time()
        self.logs = []
        for i, name in enumerate(["newest", "older"]):
            path = self.home / ".codex/sessions/2025/01/02" / f"{name}.jsonl"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text('{"type":"session_meta","payload":{"id":"%s","cwd":"/work/%s"}}\n'
                            '{"type":"message","role":"user","content":"hello %s"}\n' % (name, name, name))
            os.utime(path, (now - 60 * i, now - 60 * i))
            self.logs.append(path)

    def sign_in(self):
        config = self.home / ".config/murmex/config.json"
        config.parent.mkdir(parents=True, exist_ok=True)
        config.write_text('{"base_url":"%s","api_token":"dev-token"}' % self.base)

    def start(self, *args):
        pty_test.DRIVER = MURMEX
        s = pty_test.Session("import", *args, cols=120, rows=30, env={"HOME": str(self.home)})
        self.addCleanup(s.close)
        return s

    def stored(self):
        return [p for p in self.store.rglob("*.jsonl")] if self.store.exists() else []

    def test_source_is_chosen_before_the_token_is_checked(self):
        s = self.start()
        s.wait_text("Select import source")
        s.send(b"\r")
        self.assertEqual(s.finish(), 1)
        self.assertIn("murmex: error: no api token found; run murmex login first", s.text())

    def test_the_log_chosen_in_the_picker_is_the_file_uploaded(self):
        self.sign_in()
        s = self.start("--source", "codex")
        s.wait_text("/work/newest")
        s.wait_text("hello newest")
        s.send(b"j")
        s.wait_text("hello older")
        s.send(b"\r")
        self.assertEqual(s.finish(), 0)
        self.assertIn("Imported transcript tr_1", s.text())
        stored = self.stored()
        self.assertEqual(len(stored), 1)
        self.assertEqual(stored[0].read_bytes(), self.logs[1].read_bytes())

    def test_cancel_uploads_nothing(self):
        self.sign_in()
        s = self.start("-s", "codex")
        s.wait_text("hello newest")
        s.send(b"q")
        self.assertEqual(s.finish(), 1)
        self.assertIn("murmex: error: selection cancelled", s.text())
        self.assertEqual(self.stored(), [])

    def test_terminate_signal_hands_back_an_empty_path(self):
        self.sign_in()
        s = self.start("-s", "codex")
        s.wait_text("hello newest")
        s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(s.finish(), 1)
        self.assertIn("Uploading ...", s.text())
        self.assertIn("murmex: error: open : no such file or directory", s.text())
        self.assertEqual(self.stored(), [])

    @unittest.skipUnless(shutil.which("tmux") and shutil.which("fzf"), "needs tmux and fzf")
    def test_real_fzf_in_tmux(self):
        self.sign_in()
        sock = str(self.dir / "tmux.sock")
        done = self.dir / "done"
        command = (f"env HOME={self.home} FZF_DEFAULT_OPTS= PATH=/usr/bin:/bin TERM=xterm-256color "
                   f"{MURMEX} import -s codex --picker fzf > {self.dir}/out 2>&1; echo $? > {done}")
        subprocess.run(["tmux", "-S", sock, "new-session", "-d", "-x", "120", "-y", "30", "sh", "-c", command],
                       check=True)
        self.addCleanup(subprocess.run, ["tmux", "-S", sock, "kill-server"], stderr=subprocess.DEVNULL)

        def screen():
            return subprocess.run(["tmux", "-S", sock, "capture-pane", "-p"], capture_output=True, text=True).stdout

        wait_until(lambda: "Select log >" in screen() and "older.jsonl" in screen(), "fzf", screen)
        self.assertNotIn("0001", screen())  # the position field stays hidden
        subprocess.run(["tmux", "-S", sock, "send-keys", "older"], check=True)
        wait_until(lambda: "1/2" in screen(), "the filter")
        subprocess.run(["tmux", "-S", sock, "send-keys", "Enter"], check=True)
        wait_until(done.exists, "murmex to end")
        wait_until(lambda: done.read_text().strip() != "", "the exit status")
        self.assertEqual(done.read_text().strip(), "0", (self.dir / "out").read_text())
        self.assertEqual(self.stored()[0].read_bytes(), self.logs[1].read_bytes())


if __name__ == "__main__":
    MURMEX, DEVSERVICE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
