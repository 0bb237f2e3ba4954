#!/usr/bin/env python3
"""Start-up to first paint, and memory at that moment: ferroglen-os against
a bare WebKitGTK floor (engine defaults, and hardware-accelerated compositing
off).

For each run the program is started on a private Xvfb; paint-wait polls the
framebuffer and reports when the page's heading is on screen. Time is measured
from just before the exec to the grab that first showed the heading. At that
moment the PSS of the program and all its descendants (the WebKit web,
network and GPU processes included) is summed from /proc/PID/smaps_rollup.

The application's two services are replaced by no-op stand-ins (a fake
python3 and bun first on PATH that only sleep) and left out of the PSS sum:
they are separate programs, not part of the shell. The programs run one after
another, interleaved, in a rotating order, after one discarded warm-up run
each. A private session bus serves all runs, as a desktop would.

  bench/startup.py [--runs N] [--app PATH] [--floor PATH] [--paint-wait PATH]

Nothing here is a test: it reports medians and ratios, and fails only when a
program does not paint at all.
"""

import argparse
import ctypes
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
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_lib  # noqa: E402
SERVICE_MARK = "ferroglen-bench-service"
# Session services that the bus starts on a program's behalf (accessibility).
# They belong to the desktop, not to the program: not counted, not stopped.
SESSION_INFRA = {"dbus-daemon", "at-spi-bus-launcher", "at-spi2-registryd"}
PR_SET_CHILD_SUBREAPER = 36


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=11, help="measured runs per program (default 11)")
    p.add_argument("--app", default=os.path.join(ROOT, "build/app/ferroglen-os"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build/bench/webkit-floor"))
    p.add_argument("--paint-wait", default=os.path.join(ROOT, "build/bench/paint-wait"))
    p.add_argument("--timeout", type=float, default=30, help="seconds to wait for a paint")
    args = p.parse_args()
    # The programs run in a scratch directory; keep the paths valid there.
    args.app, args.floor, args.paint_wait = map(os.path.abspath, (args.app, args.floor, args.paint_wait))
    return args


# ---------------------------------------------------------------- processes

def proc_table():
    """pid -> parent pid, for every process we can see."""
    return {pid: info[0] for pid, info in e2e_lib.proc_table().items()}


def is_infra(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")) in SESSION_INFRA
    except OSError:
        return False


def descendants(roots, table):
    found, todo = set(), list(roots)
    while todo:
        pid = todo.pop()
        if pid in found or pid not in table or is_infra(pid):
            continue
        found.add(pid)
        todo.extend(c for c, pp in table.items() if pp == pid)
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0")]
    except OSError:
        return []


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0  # gone, or a zombie


class Harness:
    """Xvfb, a session bus and the environment every run shares."""

    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="ferroglen-bench-")
        self.helpers = set()  # our own children that are not under test
        libc = ctypes.CDLL(None, use_errno=True)
        # Processes that double-fork away from the program land here instead
        # of init, so the tree still finds them.
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

        fake = self.fake = os.path.join(self.tmp, "fake-bin")
        os.makedirs(fake)
        for tool in ("python3", "bun"):
            path = os.path.join(fake, tool)
            with open(path, "w") as f:
                f.write(f"#!/bin/bash\nexec -a {SERVICE_MARK} sleep 600\n")
            os.chmod(path, 0o755)
        # The app starts bun in ../pelmo; give it one so that launch succeeds.
        self.cwd = os.path.join(self.tmp, "app")
        for d in ("app", "pelmo", "home"):
            os.makedirs(os.path.join(self.tmp, d))

        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24",
             "-wr", "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        display = self._read_line(rfd, 10, "Xvfb did not report its display")
        os.close(rfd)
        self.helpers.add(self.xvfb.pid)

        bus = os.path.join(self.tmp, "bus")
        self.dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.add(self.dbus.pid)
        deadline = time.monotonic() + 5
        while not os.path.exists(bus) and time.monotonic() < deadline:
            time.sleep(0.01)

        home = os.path.join(self.tmp, "home")
        self.env = {
            "PATH": fake + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": self.tmp,
            "DISPLAY": f":{display}",
            "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        }

    @staticmethod
    def _read_line(fd, timeout, what):
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise RuntimeError(what)
            chunk = os.read(fd, 64)
            if not chunk:
                raise RuntimeError(what)
            data += chunk
        return data.decode().strip()

    def is_service(self, pid):
        """A service stand-in: still the shell running the script, or after its exec."""
        argv = cmdline(pid)
        return bool(argv) and (argv[0] == SERVICE_MARK or
                               any(a.startswith(self.fake + os.sep) for a in argv))

    def strays(self):
        """Our children that are neither helpers nor finished: orphans of a run."""
        me = os.getpid()
        return {p for p, pp in proc_table().items() if pp == me and p not in self.helpers}

    def reap(self, pids):
        for pid in pids:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass

    def run_once(self, argv):
        """Returns (milliseconds to first paint, PSS in KiB, processes counted)."""
        waiter = subprocess.Popen(
            [self.args.paint_wait, "--timeout", str(self.args.timeout)],
            env=self.env, stdout=subprocess.PIPE)
        self.helpers.add(waiter.pid)
        try:
            if self._read_line(waiter.stdout.fileno(), 10, "paint-wait did not start") != "ready":
                raise RuntimeError("paint-wait: unexpected output")
            t0 = time.monotonic_ns()
            prog = subprocess.Popen(argv, env=self.env, cwd=self.cwd, start_new_session=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                line = self._read_line(waiter.stdout.fileno(), self.args.timeout + 5,
                                       f"{argv[0]} never painted its heading")
                table = proc_table()
                tree = descendants({prog.pid} | self.strays(), table)
                counted = [p for p in tree if not self.is_service(p)]
                pss = sum(pss_kib(p) for p in counted)
                return (int(line) - t0) / 1e6, pss, len(counted)
            finally:
                self._stop(prog)
        finally:
            waiter.kill()
            waiter.wait()
            self.helpers.discard(waiter.pid)

    def _stop(self, prog):
        tree = descendants({prog.pid} | self.strays(), proc_table())
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in tree:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                prog.poll()
                self.reap(self.strays())
                if not descendants({prog.pid} | self.strays(), proc_table()):
                    return
                time.sleep(0.02)
        prog.wait()
        self.reap(self.strays())

    def close(self):
        self._end_strays()
        for p in (self.dbus, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self._end_strays()  # what the bus leaves behind lands here as well
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _end_strays(self):
        deadline = time.monotonic() + 3
        while (left := self.strays()) and time.monotonic() < deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
            self.reap(left)


# -------------------------------------------------------------------- report

def quartiles(xs):
    if len(xs) < 2:
        return xs[0], xs[0], xs[0]
    q = statistics.quantiles(xs, n=4, method="inclusive")
    return q[0], statistics.median(xs), q[2]


def main():
    args = parse_args()
    programs = [
        ("ferroglen-os", [args.app]),
        ("floor (engine defaults)", [args.floor]),
        ("floor (no hw compositing)", [args.floor, "--no-accel"]),
    ]
    for path in (args.app, args.floor, args.paint_wait):
        if not os.access(path, os.X_OK):
            sys.exit(f"startup.py: {path} is not an executable; build first")
    if args.runs < 1:
        sys.exit("startup.py: --runs must be at least 1")

    harness = Harness(args)
    results = {name: [] for name, _ in programs}
    try:
        for _, argv in programs:  # warm-up: font caches, web data directories
            harness.run_once(argv)
        for i in range(args.runs):
            k = i % len(programs)
            for name, argv in programs[k:] + programs[:k]:
                results[name].append(harness.run_once(argv))
            print(f"round {i + 1}/{args.runs} done", file=sys.stderr, flush=True)
    finally:
        harness.close()

    print(f"start-up to first paint and PSS of the process tree, {args.runs} interleaved runs each")
    print("(fake python3/bun services excluded from PSS)\n")
    print(f"{'program':28} {'paint ms (p25 / median / p75)':32} {'PSS MiB (p25 / median / p75)':30} procs")
    med = {}
    for name, _ in programs:
        ms = [r[0] for r in results[name]]
        mib = [r[1] / 1024 for r in results[name]]
        procs = statistics.median(r[2] for r in results[name])
        tq, mq = quartiles(ms), quartiles(mib)
        med[name] = (tq[1], mq[1])
        print(f"{name:28} {tq[0]:8.1f} / {tq[1]:8.1f} / {tq[2]:8.1f}      "
              f"{mq[0]:7.1f} / {mq[1]:7.1f} / {mq[2]:7.1f}        {procs:g}")
    app = med[programs[0][0]]
    print()
    for name, _ in programs[1:]:
        floor = med[name]
        print(f"ferroglen-os / {name:26} time x{app[0] / floor[0]:.2f}   PSS x{app[1] / floor[1]:.2f}")


if __name__ == "__main__":
    main()
