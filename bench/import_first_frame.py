#!/usr/bin/python3
"""Time from the start of `murmex import --source KIND` to the picker's first frame.

Runs the command in a pseudo-terminal (120x40), waits for the box-drawing corner that starts
the first frame, sends "q", and prints the median of N runs in milliseconds.
usage: import_first_frame.py MURMEX HOME CONFIG KIND RUNS
"""
import fcntl, os, select, signal, statistics, struct, subprocess, sys, termios, time

murmex, home, config, kind, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])


def one_run():
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm-256color"}

    def child_setup():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    start = time.perf_counter()
    proc = subprocess.Popen([murmex, "import", "--source", kind, "--config", config, "--host", "http://127.0.0.1:9"],
                            stdin=slave, stdout=slave, stderr=slave, env=env, preexec_fn=child_setup)
    os.close(slave)
    seen = b""
    elapsed = None
    deadline = start + 20
    while time.perf_counter() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        seen += chunk
        if "┌".encode() in seen:
            elapsed = (time.perf_counter() - start) * 1000
            break
    os.write(master, b"q")
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
    os.close(master)
    return elapsed


times = [t for t in (one_run() for _ in range(runs)) if t is not None]
if not times:
    print("no frame seen")
    sys.exit(1)
print(f"{statistics.median(times):.1f}")
