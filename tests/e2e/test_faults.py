"""What happens to desktop programs, done to the real one: started with its
standard streams closed, its page's web process killed, its resource limits
starved."""

import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import FAKES, Display, close_window, wait_for, wait_painted  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])
FAULT_HARNESS = Path(os.environ["FERROGLEN_FAULT_HARNESS"])
BRIDGE_HARNESS = Path(os.environ["BRIDGE_HARNESS"])
SANITIZED = os.environ.get("WEBSHELL_SANITIZED") == "1"

LAUNCHER_LINE = b"failed to spawn thread: injected"
DROP_LINE = b"webshell: dropped a bridge request: the bridge key did not match"


def window_of(display, pid, title, timeout=30):
    def find():
        out = display.x(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$"])
        ids = out.split()
        return ids[0].decode() if ids else None
    return wait_for(find, timeout)


def stream_targets(pid):
    return {fd: os.readlink(f"/proc/{pid}/fd/{fd}") for fd in range(3)}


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
            for f in (Path(tmp) / "services").iterdir():
                records[f.name.split(".")[0]] = dict(
                    line.split("=", 1) for line in f.read_text().splitlines() if line.startswith("fd"))
            self.assertEqual(sorted(records), ["bun", "python3"])
            for name, fds in records.items():
                for fd in ("fd0", "fd1", "fd2"):
                    self.assertTrue(fds[fd].startswith("pipe:"), (name, fds))


if __name__ == "__main__":
    unittest.main()
