"""End-to-end tests of the pickers through a pseudo-terminal, screens read back with pyte.

Usage: /usr/bin/python3 pty_test.py PATH_TO_PICKER_DRIVER
"""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

import pyte

DRIVER = None
WAIT = 10.0  # upper bound for any wait; every wait polls and returns as soon as it can

# Every escape sequence the pickers may send: SGR, cursor up, erase line / display, cursor
# visibility, bracketed paste.
ALLOWED_ESCAPES = re.compile(rb"\x1b\[(?:[0-9;]*m|[0-9]*A|K|J|\?25[lh]|\?2004[hl])")


class Session:
    """One picker_driver run on its own pty, with the pty as its controlling terminal."""

    def __init__(self, *args, cols=100, rows=30, env=None, stdin_tty=True):
        self.master, self.slave = os.openpty()
        self._set_size(cols, rows)
        self.saved_mode = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = bytearray()
        full_env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "TZ": "UTC"}
        full_env.update(env or {})
        slave = self.slave

        def child_setup():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(
            [DRIVER, *args],
            stdin=slave if stdin_tty else subprocess.DEVNULL,
            stdout=slave,
            stderr=slave,
            preexec_fn=child_setup,
            env=full_env,
        )

    def _set_size(self, cols, rows):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def resize(self, cols, rows):
        self.screen.resize(rows, cols)
        self._set_size(cols, rows)  # the kernel sends SIGWINCH to the foreground group

    def pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.raw += data
        self.stream.feed(data)
        return bool(data)

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n{self.text()}")
            self.pump(0.05)

    def wait_text(self, needle):
        self.wait_for(lambda: needle in self.text(), repr(needle))

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        deadline = time.monotonic() + WAIT
        while self.proc.poll() is None and time.monotonic() < deadline:
            self.pump(0.05)
        if self.proc.poll() is None:
            self.proc.kill()
            raise AssertionError("the picker did not end; screen:\n" + self.text())
        while self.pump(0.05):
            pass
        return self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)

    def border_column(self, row):
        """Column of the first right-hand box edge on a screen row."""
        line = self.screen.buffer[row]
        for x in range(1, self.screen.columns):
            if line[x].data in ("│", "┐", "┘"):
                return x
        return None


class PickerTest(unittest.TestCase):
    def start(self, *args, **kw):
        s = Session(*args, **kw)
        self.addCleanup(s.close)
        return s

    def test_browse_and_choose(self):
        s = self.start("logs")
        s.wait_text("hello alpha")
        self.assertIn("Preview", s.text())
        s.send(b"\x1b[B")  # down: the preview follows the cursor
        s.wait_text("columns")
        s.send(b"\r")
        self.assertEqual(s.finish(), 0)
        self.assertIn("selected: /fixture/beta.jsonl", s.text())
        self.assertNotIn("┌", s.text(), "the picker is erased on exit")

    def test_filter_then_enter_chooses_the_best_match(self):
        s = self.start("logs", "40")
        s.wait_text("hello alpha")
        s.send(b"/")
        s.wait_text("Filter:")
        s.send(b"beta\r")  # typed faster than the filter runs: enter still uses "beta"
        self.assertEqual(s.finish(), 0)
        self.assertIn("selected: /fixture/beta.jsonl", s.text())

    def test_q_while_filtering_is_typed_and_esc_closes_the_filter_first(self):
        s = self.start("logs")
        s.wait_text("hello alpha")
        s.send(b"/q")
        s.wait_text("Filter: q")
        s.send(b"\x1b")
        s.wait_for(lambda: "Filter:" not in s.text(), "the filter to close")
        s.send(b"\x1b")
        self.assertEqual(s.finish(), 1)
        self.assertIn("error: selection cancelled", s.text())

    def test_terminal_state_is_restored_on_every_way_out(self):
        cases = [
            (b"q", 1, "error: selection cancelled"),
            (b"\x1b", 1, "error: selection cancelled"),
            (b"\x03", 1, "error: selection cancelled"),
            (b"\r", 0, "selected: /fixture/alpha.jsonl"),
            (signal.SIGTERM, 0, "selected: \n"),
        ]
        for action, status, output in cases:
            with self.subTest(action=action):
                s = self.start("logs")
                s.wait_text("hello alpha")
                self.assertNotEqual(termios.tcgetattr(s.slave), s.saved_mode, "raw mode while running")
                if isinstance(action, bytes):
                    s.send(action)
                else:
                    s.proc.send_signal(action)
                self.assertEqual(s.finish(), status)
                self.assertIn(output, s.raw.decode().replace("\r\n", "\n"))
                self.assertEqual(termios.tcgetattr(s.slave), s.saved_mode)
                raw = bytes(s.raw)
                self.assertGreater(raw.rfind(b"\x1b[?25h"), raw.rfind(b"\x1b[?25l"), "cursor shown")
                self.assertGreater(raw.rfind(b"\x1b[?2004l"), raw.rfind(b"\x1b[?2004h"), "paste off")
                self.assertNotIn("┌", s.text())

    def test_escape_sequences_from_logs_never_reach_the_terminal(self):
        s = self.start("logs")
        s.wait_text("hello alpha")
        s.send(b"jj")
        s.wait_text("still here")
        s.send(b"/evil")
        s.wait_text("Filter: evil")
        s.send(b"\x03")
        s.finish()
        raw = bytes(s.raw)
        leftover = ALLOWED_ESCAPES.sub(b"", raw)
        self.assertNotIn(b"\x1b", leftover)
        text = raw.decode("utf-8")  # strict: no stray 8-bit bytes
        self.assertFalse([c for c in text if 0x80 <= ord(c) <= 0x9F], "no C1 controls")
        self.assertFalse([c for c in text if ord(c) < 0x20 and c not in "\r\n\x1b"], "no other C0")
        self.assertIn("␛[2J", text)

    def test_boxes_line_up_with_wide_and_combining_text(self):
        s = self.start("logs", cols=100, rows=20)
        s.wait_text("hello alpha")
        s.send(b"j")
        s.wait_text("columns")
        top = next(y for y in range(20) if "┌" in s.screen.display[y])
        columns = {s.border_column(y) for y in range(top, top + 20) if s.border_column(y) is not None}
        self.assertEqual(len(columns), 1, "the left box's right edge is one column on every row\n" + s.text())
        # The right box's edge too, on the rows it spans.
        left_edge = columns.pop()
        right_edges = set()
        for y in range(top, top + 20):
            line = s.screen.buffer[y]
            edge = max(x for x in range(100) if line[x].data in ("│", "┐", "┘"))
            if edge > left_edge:
                right_edges.add(edge)
        self.assertEqual(len(right_edges), 1, s.text())
        s.send(b"q")
        s.finish()

    def test_resize_redraws_cleanly(self):
        s = self.start("logs", cols=120, rows=30)
        s.wait_text("hello alpha")
        s.resize(80, 24)
        s.wait_for(lambda: any(s.border_column(y) == 39 for y in range(24)), "the narrower layout")
        self.assertEqual(s.text().count("┌"), 2, s.text())
        s.send(b"\r")
        self.assertEqual(s.finish(), 0)

    def test_keys_come_from_the_terminal_when_stdin_is_not_one(self):
        s = self.start("logs", stdin_tty=False)
        s.wait_text("hello alpha")
        s.send(b"j\r")
        self.assertEqual(s.finish(), 0)
        self.assertIn("selected: /fixture/beta.jsonl", s.text())

    def test_no_terminal_at_all_is_the_loops_error(self):
        proc = subprocess.run([DRIVER, "logs"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, start_new_session=True, timeout=WAIT)
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(proc.stdout.startswith(b"error: could not open a new TTY: open /dev/tty:"), proc.stdout)

    def test_colours_follow_no_color(self):
        for env, expect_colour in (({}, True), ({"NO_COLOR": "1"}, False), ({"TERM": "dumb"}, False)):
            with self.subTest(env=env):
                s = self.start("logs", env=env)
                s.wait_text("hello alpha")
                s.send(b"q")
                s.finish()
                self.assertEqual(b"\x1b[90m" in s.raw, expect_colour)
                self.assertIn(b"\x1b[1;7m", s.raw)  # the cursor stays visible without colour

    def test_choice_picker_pages_and_value(self):
        s = self.start("choice", cols=60, rows=8)
        s.wait_text("Select import source")
        self.assertIn("Codex", s.text())
        self.assertNotIn("Claude Code", s.text())  # one per page at 8 rows
        s.send(b"j")
        s.wait_text("Claude Code")
        s.send(b"\r")
        self.assertEqual(s.finish(), 0)
        self.assertIn("selected: claude", s.text())


if __name__ == "__main__":
    DRIVER = sys.argv.pop(1)
    unittest.main(verbosity=2)
