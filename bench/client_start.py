#!/usr/bin/env python3
"""The client's cold start and login, each as a ratio to a baseline timed in
the same run, on a private X server (Xvfb) against the demo broker.

  taskset -c 2-7 bench/client_start.py [--build-dir DIR] [--client PATH]
                                       [--runs N] [--baseline-platform client|qt]
                                       [--only WORD]

Figures (medians of N runs, the client and its baseline taking turns):
- start, widget skin: from starting desk_client --skin qt to its first window
  drawn and still (the address dialog), against a minimal Qt widgets program
  that shows a small dialog;
- start, declarative skin: the same for --skin qml (its first page), against
  a minimal program that shows a QML page in a QQuickWidget of the client's
  window size;
- login, each skin: from starting desk_client with every preset (address,
  user, domain, password file, desktop, verification mode 0) to its call of
  the session library's connect, against six sequential curl requests that
  post the same six documents (the probe, hello, password authentication,
  resource list, allocation and bye) to the same broker.

"Drawn and still" is watched on the screen itself (bench/client_start/
screen_settle.cpp): the time of the last change before the screen stayed
unchanged for 300 ms, so a window mapped before its pictures are drawn counts
when they are. Every program starts with a new empty home folder (no settings,
no QML cache): a cold start with the system's files in memory.

The baselines run with the platform settings the client gives itself before
its application object exists (QT_XCB_GL_INTEGRATION=none: no OpenGL);
--baseline-platform qt runs them with Qt's own defaults instead, for timing a
client built before it set them (--client names such a binary).

Needs desk_client, demo_broker, screen_settle, minimal_widgets_start,
minimal_quick_widget_start and login_requests built in the build folder, and
Xvfb and curl (scripts/setup installs them). Everything it starts is stopped
when it ends. Each step has a deadline: one that passes it (an X server that
takes connections and never answers, a broker that ended) ends the bench with
a message that names the step.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What the client's application object sets for itself unless the user did.
CLIENT_PLATFORM = {"QT_XCB_GL_INTEGRATION": "none"}

DESKTOP_NAME = "Engineering"  # offered by the demo broker
DESKTOP_ID = "desktop-eng"    # its id there

# Deadlines, in seconds: a program's start to its settled window (screen_settle
# ends itself then, and a wait on the X server after), and each other step.
SETTLE_TIMEOUT = 20
STEP_DEADLINE = 30


def fail(message):
    print("client_start: " + message, file=sys.stderr)
    sys.exit(1)


def step(what, argv, seconds, **kwargs):
    """Runs argv to its end (subprocess.run's result), or fails with a message
    once it has run `seconds`: it and all it started are killed then."""
    process = subprocess.Popen(argv, start_new_session=True, **kwargs)
    try:
        out, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        fail("%s did not end within %d s" % (what, seconds))
    return subprocess.CompletedProcess(argv, process.returncode, out, err)


class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build_dir)
        self.client = os.path.abspath(args.client) if args.client else os.path.join(build, "desk_client/desk_client")
        self.broker_bin = os.path.join(build, "tools/demo_broker")
        self.settle = os.path.join(build, "bench/screen_settle")
        self.minimal_widgets = os.path.join(build, "bench/minimal_widgets_start")
        self.minimal_quick = os.path.join(build, "bench/minimal_quick_widget_start")
        self.login_requests = os.path.join(build, "bench/login_requests")
        for path in (self.client, self.broker_bin, self.settle, self.minimal_widgets, self.minimal_quick,
                     self.login_requests):
            if not os.access(path, os.X_OK):
                fail(path + " is missing: build it first")
        for tool in ("Xvfb", "curl"):
            if shutil.which(tool) is None:
                fail(tool + " is missing: run scripts/setup")
        self.work = tempfile.mkdtemp(prefix="client_start.")
        os.chmod(self.work, 0o700)
        self.started = []
        self.homes = 0

    # ------------------------------------------------------------ processes
    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
        for process in self.started:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_x_server(self):
        read_end, write_end = os.pipe()
        # -noreset: the server would otherwise reset as each timed program's
        # last connection closes, and drop the next one that connects then.
        self.start(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x800x24",
                    "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            # The number comes once the server takes connections.
            if not select.select([pipe], [], [], STEP_DEADLINE)[0]:
                fail("Xvfb gave no display number within %d s" % STEP_DEADLINE)
            display = pipe.readline().strip()
        if not display:
            fail("Xvfb did not start")
        return ":" + display

    def start_broker(self):
        log = os.path.join(self.work, "broker.log")
        with open(log, "w") as out:
            broker = self.start([self.broker_bin, "--kind", "kovra"], stdout=out, stderr=subprocess.STDOUT)
        text = ""
        deadline = time.monotonic() + STEP_DEADLINE
        while "Press Ctrl+C" not in text:
            ended = broker.poll() is not None
            with open(log) as lines:
                text = lines.read()
            if "Press Ctrl+C" in text:
                break
            if ended:
                fail("the demo broker ended with status %d before it served: %s" % (broker.returncode, text.strip()))
            if time.monotonic() >= deadline:
                fail("the demo broker did not serve within %d s: %s" % (STEP_DEADLINE, text.strip()))
            time.sleep(0.05)
        # "  address:  127.0.0.1:PORT   (give this to desk_client)" and the like.
        fields = {}
        for line in text.splitlines():
            name, colon, value = line.partition(":")
            if colon and value.split():
                fields[name.strip()] = value.split()[0]
        if "address" not in fields or "password" not in fields:
            fail("the demo broker did not say where it serves: " + text.strip())
        self.address = fields["address"]
        self.user = fields["user"]
        self.domain = fields["domain"]
        self.password_file = os.path.join(self.work, "password")
        fd = os.open(self.password_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write(fields["password"])
        self.requests = os.path.join(self.work, "requests")
        os.mkdir(self.requests, 0o700)
        with open(self.password_file) as password:
            done = step("login_requests", [self.login_requests, self.requests, self.user, self.domain, DESKTOP_ID],
                        STEP_DEADLINE, stdin=password)
        if done.returncode != 0:
            fail("login_requests ended with status %d" % done.returncode)

    def environment(self, platform):
        """A new empty home, and the display; platform settings on top."""
        self.homes += 1
        home = os.path.join(self.work, "home%d" % self.homes)
        for folder in ("", ".config", ".cache", ".run"):
            os.makedirs(os.path.join(home, folder), mode=0o700, exist_ok=True)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("QT_") and key not in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                             "XDG_RUNTIME_DIR")}
        env.update(DISPLAY=self.display, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/.run")
        env.update(platform)
        return env, home

    # ------------------------------------------------------------ timings
    def time_first_window(self, argv, platform):
        env, _ = self.environment(platform)
        # screen_settle stops itself and the program at its time-out, and
        # stops a wait on the X server a little later; this is the last resort.
        done = step("screen_settle -- %s" % os.path.basename(argv[0]),
                    [self.settle, "--timeout", str(SETTLE_TIMEOUT * 1000), "--"] + argv, SETTLE_TIMEOUT + STEP_DEADLINE,
                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            fail("%s: %s" % (os.path.basename(argv[0]), done.stderr.strip()))
        return float(done.stdout.strip())

    def time_login(self, skin):
        env, home = self.environment({})
        trace = os.path.join(home, "sdk.trace")
        argv = [self.client, "--skin", skin, "--server", self.address, "--user", self.user, "--domain", self.domain,
                "--password-file", self.password_file, "--desktop", DESKTOP_NAME, "--verification-mode", "0",
                "--sdk-init", "displays=1024x640;trace=" + trace]
        begin = time.monotonic()
        client = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = None
        deadline = begin + STEP_DEADLINE
        while seen is None and time.monotonic() < deadline:
            if client.poll() is not None:
                fail("desk_client --skin %s ended before it connected (status %d)" % (skin, client.returncode))
            try:
                with open(trace) as lines:
                    if "call Kovra_Connect" in lines.read():
                        seen = time.monotonic()
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.001)
        client.send_signal(signal.SIGTERM)
        try:
            client.wait(timeout=5)
        except subprocess.TimeoutExpired:
            client.kill()
            client.wait()
        if seen is None:
            fail("desk_client --skin %s did not connect within %d s" % (skin, STEP_DEADLINE))
        return (seen - begin) * 1000

    def time_curl(self):
        jar = os.path.join(self.work, "cookies")
        if os.path.exists(jar):
            os.remove(jar)
        url = "https://%s/kovra-broker/xml" % self.address
        begin = time.monotonic()
        for i in range(1, 7):
            done = step("curl request %d" % i,
                        ["curl", "-sS", "-k", "--max-time", str(STEP_DEADLINE), "-o", "/dev/null", "-w", "%{http_code}",
                         "-b", jar, "-c", jar, "-H", "Content-Type: text/xml",
                         "--data-binary", "@" + os.path.join(self.requests, "%d.xml" % i), url],
                        STEP_DEADLINE + 5, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0 or done.stdout.strip() != "200":
                fail("curl request %d: %s %s" % (i, done.stdout.strip(), done.stderr.strip()))
        return (time.monotonic() - begin) * 1000

    # ------------------------------------------------------------ run
    def run(self):
        self.display = self.start_x_server()
        self.start_broker()
        baseline = CLIENT_PLATFORM if self.args.baseline_platform == "client" else {}
        figures = [
            ("start, widget skin", "<= 1.1x",
             lambda: self.time_first_window([self.client, "--skin", "qt"], {}),
             lambda: self.time_first_window([self.minimal_widgets], baseline)),
            ("start, declarative skin", "<= 1.2x",
             lambda: self.time_first_window([self.client, "--skin", "qml"], {}),
             lambda: self.time_first_window([self.minimal_quick], baseline)),
            ("login, widget skin", "<= 2x", lambda: self.time_login("qt"), self.time_curl),
            ("login, declarative skin", "<= 2x", lambda: self.time_login("qml"), self.time_curl),
        ]
        if self.args.only:
            figures = [f for f in figures if self.args.only in f[0]]
            if not figures:
                fail("no figure's name has '%s' in it" % self.args.only)
        times = {name: ([], []) for name, _, _, _ in figures}
        for run in range(self.args.runs):
            for name, _, client, base in figures:
                # Take turns, so that a slow moment of the machine falls on both.
                order = [(0, client), (1, base)] if run % 2 == 0 else [(1, base), (0, client)]
                for side, timing in order:
                    times[name][side].append(timing())
            print("run %d of %d done" % (run + 1, self.args.runs), file=sys.stderr, flush=True)

        print("%-26s %12s %12s %8s %8s   %s" % ("figure", "client ms", "baseline ms", "ratio", "goal", "spread"))
        for name, goal, _, _ in figures:
            mine, base = times[name]
            m, b = statistics.median(mine), statistics.median(base)
            spread = "client %.0f-%.0f, baseline %.0f-%.0f" % (min(mine), max(mine), min(base), max(base))
            print("%-26s %12.1f %12.1f %7.2fx %8s   %s" % (name, m, b, m / b, goal, spread))
        print("(medians of %d runs; baselines: minimal Qt programs with %s platform settings, six curl requests)"
              % (self.args.runs, "the client's" if baseline else "Qt's default"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build/normal"))
    parser.add_argument("--client", help="the desk_client binary to time (default: the build folder's)")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--baseline-platform", choices=("client", "qt"), default="client")
    parser.add_argument("--only", help="time only the figures whose name has this word (start, login, widget, ...)")
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be at least 1")
    bench = Bench(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        bench.run()
    except KeyboardInterrupt:
        sys.exit(130)
    finally:
        bench.stop_all()


if __name__ == "__main__":
    main()
