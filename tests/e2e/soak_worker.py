#!/usr/bin/env python3
"""One worker of the start-and-close soak: runs the real program CYCLES times
on a display of its own and prints what went wrong as JSON.

The worker is a child subreaper, so whatever the program leaves behind when
it ends (web-engine helpers, services) is re-parented here, where it can be
seen and reaped. Each cycle varies two things: whether the fake services stay
up (they must then outlive the program) or exit at once (the program must
then reap them while it runs), and whether the window is closed as soon as it
shows or only after both services have started.

  soak_worker.py <program> <app-dir> <cycles> <first-cycle-number>
"""

import contextlib
import ctypes
import json
import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_lib import App, Display, close_window, proc_table, wait_for  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# Started by the display's session bus on the program's behalf (the
# accessibility bus), once per bus; they belong to the session, as on a
# desktop, not to the program. Names as the kernel shortens them.
SESSION_INFRA = {"dbus-daemon", "at-spi-bus-laun", "at-spi2-registr"}
STAY_UP = "120"


def children(table, parent):
    return {pid: info for pid, info in table.items() if info[0] == parent}


def reap(pid):
    with contextlib.suppress(ChildProcessError):
        os.waitpid(pid, os.WNOHANG)


def alive(pid):
    info = proc_table().get(pid)
    return info is not None and info[1] != "Z"


def service_pids(app):
    return [int(r["pid"]) for recs in app.services().values() for r in recs if r["pid"]]


class Worker:
    def __init__(self, exe, cwd):
        self.exe, self.cwd = exe, cwd
        self.me = os.getpid()
        self.failures = []
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "PR_SET_CHILD_SUBREAPER")
        self.display = Display()
        self.infra = {self.display.xvfb.pid, self.display.wm.pid, self.display.dbus_pid}

    def fail(self, n, what):
        self.failures.append(f"cycle {n}: {what}")

    def cycle(self, n):
        stay = STAY_UP if n % 2 else "0"
        close_early = (n // 2) % 2 == 0
        app = App(self.display, self.exe, self.cwd, extra_env={"FAKE_SERVICE_STAY": stay})
        try:
            self.run_once(n, app, stay, close_early)
        finally:
            app.kill()
            for pid in service_pids(app):
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
                reap(pid)
            shutil.rmtree(app.log_dir, ignore_errors=True)
        self.sweep(n, set)

    def run_once(self, n, app, stay, close_early):
        try:
            wid = app.window(timeout=60)
        except TimeoutError:
            self.fail(n, "no window")
            return
        if not close_early:
            try:
                wait_for(lambda: len(service_pids(app)) == 2, 30)
            except TimeoutError:
                self.fail(n, f"services not both started: {sorted(app.services())}")
            if stay == "0":
                self.check_no_zombie_under(n, app.proc.pid)
        close_window(self.display, wid)
        try:
            status = app.wait(60)
        except Exception:  # noqa: BLE001 - a hang is a failure of this cycle
            self.fail(n, "did not exit after its window was closed")
            return
        if status != 0:
            self.fail(n, f"exit status {status}")
        if app.stderr():
            self.fail(n, f"standard error: {app.stderr()[:300]!r}")
        services = service_pids(app)
        if stay == STAY_UP:
            for pid in services:
                if not alive(pid):
                    self.fail(n, f"service {pid} did not outlive the program")
        # A service that the early close overtook writes its record later:
        # the services to keep are read again at every look.
        self.sweep(n, (lambda: set(service_pids(app))) if stay == STAY_UP else set)

    def check_no_zombie_under(self, n, app_pid):
        """A child that has ended is reaped by the running program; allow it
        a moment to do so."""
        def none_left():
            return not any(info[1] == "Z" for info in children(proc_table(), app_pid).values())
        try:
            wait_for(none_left, 5, interval=0.1)
        except TimeoutError:
            zombies = [info[2] for info in children(proc_table(), app_pid).values() if info[1] == "Z"]
            self.fail(n, f"zombie children under the running program: {zombies}")

    def sweep(self, n, allowed_now):
        """After the program has ended only the services it was told to keep
        (allowed_now() names them) may remain; its other helpers end soon
        after it. Whatever ends here is reaped, as init would."""
        def strays():
            found = {}
            allowed = allowed_now()
            for pid, info in children(proc_table(), self.me).items():
                if pid in self.infra or pid in allowed:
                    continue
                if info[2] in SESSION_INFRA and info[1] != "Z":
                    self.infra.add(pid)
                    continue
                if info[1] == "Z":
                    reap(pid)
                else:
                    found[pid] = info[2]
            return found
        try:
            wait_for(lambda: not strays(), 15, interval=0.1)
        except TimeoutError:
            left = strays()
            self.fail(n, f"stray processes after exit: {sorted(left.values())}")
            for pid in left:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
                time.sleep(0.1)
                reap(pid)

    def close(self):
        self.display.close()
        for pid in self.infra:
            reap(pid)


def main():
    exe, cwd, cycles, first = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    worker = Worker(exe, cwd)
    started = time.monotonic()
    done = 0
    try:
        for n in range(first, first + cycles):
            worker.cycle(n)
            done += 1
    finally:
        worker.close()
    json.dump({"cycles": done, "failures": worker.failures, "seconds": round(time.monotonic() - started, 1)},
              sys.stdout)


if __name__ == "__main__":
    main()
