#!/usr/bin/env python3
"""client_start.py's steps end at their deadlines with a message that names
what hung, also against an X server that takes connections and never
answers (a listener of this test's own on a loopback port the system picks:
display N is TCP port 6000 + N).

    client_start_test.py --settle PATH_TO_SCREEN_SETTLE
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

# A row that hangs is given this long before the test says so itself.
GUARD = 120


def silent_display():
    """A display whose server takes every connection and never answers."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    taken = []

    def accept():
        while True:
            taken.append(listener.accept()[0])

    threading.Thread(target=accept, daemon=True).start()
    return "127.0.0.1:%d" % (listener.getsockname()[1] - 6000)


def ended_with(argv, env, wanted):
    """'' when argv ends with status 1 and `wanted` in what it wrote; else
    what it did."""
    try:
        done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=GUARD)
    except subprocess.TimeoutExpired:
        return "did not end within %d s" % GUARD
    said = done.stdout + done.stderr
    if done.returncode != 1 or wanted not in said:
        return "ended with status %d, saying: %s" % (done.returncode, said.strip())
    return ""


def screen_settle_row(settle, env):
    return ended_with([settle, "--timeout", "1000", "--", "true"], env,
                      "screen_settle: the X server of display %s did not answer within 1000 ms" % env["DISPLAY"])


def bench_step_row(settle, env):
    # The bench's own step that times a first window, run as the bench runs
    # it, at the silent display.
    program = ("import client_start, os, sys, tempfile\n"
               "client_start.SETTLE_TIMEOUT = 1\n"
               "bench = client_start.Bench.__new__(client_start.Bench)\n"
               "bench.settle, bench.display, bench.homes = sys.argv[1], sys.argv[2], 0\n"
               "bench.work = tempfile.mkdtemp(dir=os.environ['HOME'])\n"
               "bench.time_first_window(['true'], {})\n")
    return ended_with([sys.executable, "-c", program, settle, env["DISPLAY"]], dict(env, PYTHONPATH=HERE),
                      "client_start: true: screen_settle: the X server of display %s did not answer" % env["DISPLAY"])


def hung_step_row(settle, env):
    # A step whose program never ends (it waits on nothing, for ever).
    program = ("import client_start, sys\n"
               "client_start.step('a step that never ends', "
               "[sys.executable, '-c', 'import select; select.select([], [], [])'], 1)\n")
    return ended_with([sys.executable, "-c", program], dict(env, PYTHONPATH=HERE),
                      "client_start: a step that never ends did not end within 1 s")


ROWS = [
    ("screen_settle at a display that never answers", screen_settle_row),
    ("the bench's first-window step at a display that never answers", bench_step_row),
    ("a step whose program never ends", hung_step_row),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--settle", required=True)
    args = parser.parse_args()
    env = dict(os.environ, DISPLAY=silent_display())
    failures = 0
    with tempfile.TemporaryDirectory() as home:
        env["HOME"] = home
        for name, row in ROWS:
            what = row(args.settle, env)
            failures += bool(what)
            print("%s: %s%s" % ("FAIL" if what else "ok", name, " (%s)" % what if what else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
