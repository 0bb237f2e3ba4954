"""What happens to desktop programs, done to the real one: started with its
standard streams closed, its page's web process killed, its resource limits
starved."""

import os
import pwd
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import FAKES, App, Display, close_window, proc_table, wait_for, wait_painted  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])
FAULT_HARNESS = Path(os.environ["FERROGLEN_FAULT_HARNESS"])
BRIDGE_HARNESS = Path(os.environ["BRIDGE_HARNESS"])
SANITIZED = os.environ.get("WEBSHELL_SANITIZED") == "1"

LAUNCHER_LINE = b"failed to spawn thread: injected"
DROP_LINE = b"webshell: dropped a bridge request: the bridge key did not match"
WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 bytes of the name


def window_of(display, pid, title, timeout=30):
    def find():
        out = display.x(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$"])
        ids = out.split()
        return ids[0].decode() if ids else None
    return wait_for(find, timeout)


def stream_targets(pid):
    return {fd: os.readlink(f"/proc/{pid}/fd/{fd}") for fd in range(3)}


def web_processes(pid):
    return [p for p, (parent, state, name) in proc_table().items()
            if parent == pid and name == WEB_PROCESS and state != "Z"]


class ClosedStreams(unittest.TestCase):
    """Started with some of 0, 1 and 2 closed, the program puts /dev/null
    there before the display connection or the engine can take them, so its
    reports cannot land in the X protocol stream and stall the window."""

    CLOSED = [(0,), (1,), (2,), (0, 1, 2)]

    def run_closed(self, display, tmp, argv, title, closed):
        services = Path(tmp) / "services"
        services.mkdir()
        env = dict(display.env, XDG_DATA_HOME=f"{tmp}/data", XDG_CACHE_HOME=f"{tmp}/cache",
                   PATH=f"{FAKES}{os.pathsep}{os.environ['PATH']}", FAKE_SERVICE_LOG=str(services))
        err_path = Path(tmp) / "stderr"
        with open(err_path, "wb") as err:
            def close_them():
                for fd in closed:
                    os.close(fd)
            # The streams left open go to files, so that what the program
            # writes there can be read afterwards.
            proc = subprocess.Popen([str(a) for a in argv], cwd=APP_DIR, env=env, stdout=subprocess.DEVNULL,
                                    stderr=err, preexec_fn=close_them)
        try:
            wid = window_of(display, proc.pid, title)
            wait_painted(display, wid, tmp)
            time.sleep(1)  # the page's requests and the launches are done by then
            targets = stream_targets(proc.pid)
            for fd in closed:
                self.assertEqual(targets[fd], "/dev/null", fd)
            close_window(display, wid)
            self.assertEqual(proc.wait(10), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return err_path.read_bytes()

    def test_closed_streams_are_reopened_on_dev_null_and_reports_do_not_stall_the_window(self):
        programs = [
            ("launcher", [FAULT_HARNESS, "spawn"], "Ferroglen OS", LAUNCHER_LINE),
            ("bridge", [BRIDGE_HARNESS, "wrong_key.html"], "Bridge Harness", DROP_LINE),
        ]
        with Display() as display:
            for name, argv, title, line in programs:
                for closed in self.CLOSED:
                    with self.subTest(program=name, closed=closed), tempfile.TemporaryDirectory() as tmp:
                        err = self.run_closed(display, tmp, argv, title, closed)
                        # Where standard error was open, the report shows the
                        # write really happened.
                        if 2 not in closed:
                            self.assertIn(line, err)

    def test_children_still_get_three_pipes_when_the_program_had_none(self):
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            self.run_closed(display, tmp, [EXE], "Ferroglen OS", (0, 1, 2))
            records = {}
            for f in (Path(tmp) / "services").glob("*.*"):
                records[f.name.split(".")[0]] = dict(
                    line.split("=", 1) for line in f.read_text().splitlines() if line.startswith("fd"))
            self.assertEqual(sorted(records), ["bun", "python3"])
            for name, fds in records.items():
                for fd in ("fd0", "fd1", "fd2"):
                    self.assertTrue(fds[fd].startswith("pipe:"), (name, fds))


class WebProcessEnds(unittest.TestCase):
    """A killed web process is replaced and the page comes back; one that
    keeps dying is left alone after a few tries; the application stays."""

    RELOADED = 'webshell: the web process of window "main" crashed; a reload of the page has been requested'
    GAVE_UP = ('webshell: the web process of window "main" crashed; it has ended 4 times in a row, '
               'each within 30 s of the one before, so the page is no longer reloaded')
    SIZES = [(1200, 760), (1280, 800)]

    def start(self, display, tmp):
        app = App(display, EXE, APP_DIR, extra_env={"XDG_DATA_HOME": f"{tmp}/data", "XDG_CACHE_HOME": f"{tmp}/cache"})
        self.addCleanup(app.cleanup_services)
        self.addCleanup(app.kill)
        wid = app.window()
        wait_painted(display, wid, tmp)
        return app, wid

    def stderr_lines(self, app):
        return app.stderr().decode().splitlines()

    def kill_web_process(self, app):
        """Kills the page's one web process and waits for the line about it."""
        processes = wait_for(lambda: web_processes(app.proc.pid), 30)
        self.assertEqual(len(processes), 1, processes)
        lines = len(self.stderr_lines(app))
        os.kill(processes[0], signal.SIGKILL)
        wait_for(lambda: len(self.stderr_lines(app)) > lines, 30)
        return processes[0]

    def wait_repainted(self, display, app, wid, tmp, killed, size):
        """A new web process paints the page again. A resize makes the
        window paint its content area anew: without a page behind it, it
        would be blank. A web process killed before it has finished starting
        takes the engine's launcher down with it, so the next kill waits for
        this."""
        wait_for(lambda: [p for p in web_processes(app.proc.pid) if p not in killed], 30)
        display.x(["xdotool", "windowsize", wid, *map(str, size)])
        time.sleep(0.5)
        wait_painted(display, wid, tmp)

    def quit(self, display, app, wid):
        display.x(["xdotool", "windowactivate", "--sync", wid])
        time.sleep(0.2)
        display.x(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        self.assertEqual(app.wait(30), 0)

    def test_a_killed_web_process_is_replaced_and_the_page_painted_again(self):
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            app, wid = self.start(display, tmp)
            killed = self.kill_web_process(app)
            self.assertEqual(self.stderr_lines(app), [self.RELOADED])
            self.wait_repainted(display, app, wid, tmp, [killed], self.SIZES[0])
            self.quit(display, app, wid)
            self.assertEqual(self.stderr_lines(app), [self.RELOADED])

    def test_a_web_process_that_keeps_ending_is_given_up_and_the_application_stays(self):
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            app, wid = self.start(display, tmp)
            killed = []
            for i in range(3):
                killed.append(self.kill_web_process(app))
                self.wait_repainted(display, app, wid, tmp, killed, self.SIZES[i % 2])
            self.kill_web_process(app)
            self.assertEqual(self.stderr_lines(app), [self.RELOADED] * 3 + [self.GAVE_UP])
            # No new process is started for the page, and the window stays.
            time.sleep(2)
            self.assertEqual(web_processes(app.proc.pid), [])
            self.assertIsNone(app.proc.poll())
            self.quit(display, app, wid)
            self.assertEqual(self.stderr_lines(app), [self.RELOADED] * 3 + [self.GAVE_UP])


class DisplayGoes(unittest.TestCase):
    """When the display goes away under the running program, it says so on
    standard error and ends with the fatal status instead of a silent 1."""

    def test_losing_the_display_ends_with_101_and_one_line_naming_it(self):
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            xdg = {"XDG_DATA_HOME": f"{tmp}/data", "XDG_CACHE_HOME": f"{tmp}/cache"}
            app = App(display, EXE, APP_DIR, extra_env=xdg)
            self.addCleanup(app.cleanup_services)
            self.addCleanup(app.kill)
            wait_painted(display, app.window(), tmp)
            display.xvfb.kill()
            display.xvfb.wait()
            self.assertEqual(app.wait(30), 101)
            self.assertEqual(app.stderr().decode(), f"webshell: lost the connection to the display {display.name}\n")


class StarvedLimits(unittest.TestCase):
    """Under a limit the web engine cannot start with, the program says which
    limit and what it found, and ends with the start-up failure status; just
    above it, it starts. Root is not held to the process limit, so that case
    runs as nobody."""

    GIB = 1 << 30

    def nobody(self):
        if os.getuid() != 0:
            return None
        try:
            return pwd.getpwnam("nobody")
        except KeyError:
            return None

    def launch(self, display, tmp, which, value, user, cpus=None):
        os.chmod(tmp, 0o777)
        services = Path(tmp) / "services"
        services.mkdir(mode=0o777)
        os.chmod(services, 0o777)
        env = dict(display.env, HOME=tmp, XDG_DATA_HOME=f"{tmp}/data", XDG_CACHE_HOME=f"{tmp}/cache",
                   XDG_CONFIG_HOME=f"{tmp}/config", PATH=f"{FAKES}{os.pathsep}{os.environ['PATH']}",
                   FAKE_SERVICE_LOG=str(services))

        def starve():
            if cpus is not None:
                os.sched_setaffinity(0, cpus)
            resource.setrlimit(which, (value, value))
            if user:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
        return subprocess.Popen([str(EXE)], cwd=APP_DIR, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=starve), services

    def starved(self, display, which, value, text, user=None, cpus=None):
        with tempfile.TemporaryDirectory() as tmp:
            proc, services = self.launch(display, tmp, which, value, user, cpus)
            _, err = proc.communicate(timeout=60)
            self.assertEqual(proc.returncode, 101, err)
            self.assertEqual(err.decode(), f"error while running Ferroglen OS: the limit on {text}\n")
            self.assertEqual(list(services.iterdir()), [])

    def starts(self, display, which, value, user=None):
        with tempfile.TemporaryDirectory() as tmp:
            proc, _ = self.launch(display, tmp, which, value, user)
            try:
                wid = window_of(display, proc.pid, "Ferroglen OS")
                wait_painted(display, wid, tmp)
                close_window(display, wid)
                _, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(err, b"")
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.communicate()

    def test_a_limit_below_the_engines_floor_ends_with_101_naming_it_and_one_above_starts(self):
        with Display() as display:
            with self.subTest(limit="open files"):
                self.starved(display, resource.RLIMIT_NOFILE, 16,
                             "open files (RLIMIT_NOFILE, ulimit -n) is 16, below the 21 that the web engine needs "
                             "to start")
                if SANITIZED:
                    # The sanitizers' own checks open pipes: near the floor
                    # they fail where the engine would not.
                    self.skipTest("a sanitizer needs descriptors of its own")
                self.starts(display, resource.RLIMIT_NOFILE, 24)
            with self.subTest(limit="address space"):
                if SANITIZED:
                    self.skipTest("a sanitizer maps more address space than any floor")
                # Just below the floor, where the engine aborts now and then.
                for kib in (4 << 20, 5800000):
                    self.starved(display, resource.RLIMIT_AS, kib << 10,
                                 f"address space (RLIMIT_AS, ulimit -v) is {kib} KiB, below the 5898240 KiB that "
                                 "the web engine needs to start")
                self.starts(display, resource.RLIMIT_AS, 6 * self.GIB)
            with self.subTest(limit="processes"):
                user = self.nobody()
                self.starved(display, resource.RLIMIT_NPROC, 8,
                             "processes (RLIMIT_NPROC, ulimit -u) is 8, below the 28 that the web engine needs to "
                             "start on 1 processor", user, cpus={min(os.sched_getaffinity(0))})
                # The floor grows with the processors, from 28 on one to 48
                # on sixteen, along the line through the two.
                n = len(os.sched_getaffinity(0))
                if n > 1:
                    floor = 28 + -(-20 * (n - 1) // 15)
                    self.starved(display, resource.RLIMIT_NPROC, 25,
                                 f"processes (RLIMIT_NPROC, ulimit -u) is 25, below the {floor} that the web engine "
                                 f"needs to start on {n} processors", user)
                # Threads grow with the processors: near the floor the
                # engine starts on one processor, not on many. The user's
                # other processes count too, so this needs a user of its own.
                if user is None:
                    self.skipTest("only root can start the program as a user with no other processes")
                self.starts(display, resource.RLIMIT_NPROC, 256, user)


if __name__ == "__main__":
    unittest.main()
