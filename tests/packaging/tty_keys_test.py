"""Keys come from the terminal when standard input is piped: the real binary runs `import` on a
pseudo-terminal that is its controlling terminal, with standard input a pipe that holds a "q"
(which would cancel the picker if it were read). The keys typed on the terminal choose the
second log; the upload then fails (nothing listens), after naming the chosen file.

Usage: /usr/bin/python3 tty_keys_test.py PATH_TO_MURMEX
"""
import fcntl
import os
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

BINARY = None
WAIT = 20.0  # upper bound; every wait returns as soon as its text shows


def write(path, text, age=0):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    when = time.time() - age
    os.utime(path, (when, when))


def codex_log(home, name, words, age):
    write(
        os.path.join(home, ".codex/sessions/2026/01/02", name),
        '{"type":"session_meta","payload":{"id":"id-%s","cwd":"/w/%s"}}\n' % (name, name)
        + '{"type":"message","role":"user","content":"%s"}\n' % words,
        age,
    )


class TtyKeys(unittest.TestCase):
    def run_import(self, args, keys):
        home = tempfile.mkdtemp()
        write(os.path.join(home, ".config/murmex/config.json"), '{"base_url":"","api_token":"tok-1234"}')
        codex_log(home, "newer.jsonl", "first words", 0)
        codex_log(home, "older.jsonl", "second words", 100)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "MURMEX_BASE_URL": "http://127.0.0.1:9"}

        def child_setup():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        reader, writer = os.pipe()
        proc = subprocess.Popen([BINARY, *args], stdin=reader, stdout=slave, stderr=slave,
                                preexec_fn=child_setup, env=env)
        os.close(reader)
        os.write(writer, b"q")  # left unread: keys come from the terminal
        seen = bytearray()

        def wait_for(text):
            deadline = time.monotonic() + WAIT
            while text not in seen:
                self.assertLess(time.monotonic(), deadline, f"waiting for {text!r}; got {bytes(seen)!r}")
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    try:
                        seen.extend(os.read(master, 65536))
                    except OSError:
                        pass

        for expect, send in keys:
            wait_for(expect)
            os.write(master, send)
        wait_for(b"error")
        status = proc.wait(timeout=WAIT)
        while True:  # the rest of the output
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen.extend(chunk)
        os.close(writer)
        os.close(master)
        os.close(slave)
        return status, bytes(seen), home

    def test_log_picker_reads_the_terminal(self):
        status, out, home = self.run_import(["import", "-s", "codex"], [(b"first words", b"j"), (b"second words", b"\r")])
        self.assertEqual(status, 1)
        self.assertIn(b"Uploading " + os.path.join(home, ".codex/sessions/2026/01/02/older.jsonl").encode(), out)

    def test_choice_picker_reads_the_terminal(self):
        # Choosing Pi, which has no logs here, ends with its own message.
        status, out, _ = self.run_import(["import"], [(b"Select import source", b"jj"), (b"Pi", b"\r")])
        self.assertEqual(status, 1)
        self.assertIn(b"no pi logs found", out)


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main(verbosity=2)
