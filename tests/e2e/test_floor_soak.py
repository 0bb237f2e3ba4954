"""Soak: the address-space floor that the program names holds. Started under
exactly that limit, on two processors and on as many as there are, each time
as the first toolkit program on a new X server (which maps the most), it
paints its page and closes with 0, saying nothing, every time."""

import os
import re
import resource
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import FAKES, Display, close_window, wait_painted, window_unless_ended  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])
STARTS = int(os.environ.get("FLOOR_STARTS", "50"))


def named_floor():
    """The floor in bytes, as the program's refusal names it."""
    def starve():
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    r = subprocess.run([str(EXE)], cwd=APP_DIR, capture_output=True, text=True, preexec_fn=starve, timeout=60)
    found = re.search(r"address space \(RLIMIT_AS, ulimit -v\) is \d+ KiB, below the (\d+) KiB", r.stderr)
    if not found:
        raise AssertionError(f"no floor named: {r.returncode} {r.stderr!r}")
    return int(found.group(1)) << 10


def start_once(floor, cpus):
    """None when the start painted and closed as it should, else what went wrong."""
    with Display() as display, tempfile.TemporaryDirectory() as tmp:
        env = dict(display.env, HOME=tmp, XDG_DATA_HOME=f"{tmp}/data", XDG_CACHE_HOME=f"{tmp}/cache",
                   XDG_CONFIG_HOME=f"{tmp}/config", PATH=f"{FAKES}{os.pathsep}{os.environ['PATH']}",
                   FAKE_SERVICE_LOG=tmp)

        def limit():
            os.sched_setaffinity(0, cpus)
            resource.setrlimit(resource.RLIMIT_AS, (floor, floor))
        proc = subprocess.Popen([str(EXE)], cwd=APP_DIR, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, preexec_fn=limit)
        try:
            wid = window_unless_ended(display, proc, timeout=60)
            if wid:
                wait_painted(display, wid, tmp, timeout=60)
                close_window(display, wid)
            _, err = proc.communicate(timeout=60)
        except Exception as e:  # noqa: BLE001 - a hang is a failure like the others
            proc.kill()
            _, err = proc.communicate()
            return f"{e!r}; status {proc.returncode}, {err!r}"
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        if proc.returncode != 0 or err:
            return f"status {proc.returncode}, {err!r}"
        return None


class AddressSpaceFloor(unittest.TestCase):
    def test_every_start_at_the_named_floor_paints_on_two_and_on_all_processors(self):
        floor = named_floor()
        usable = sorted(os.sched_getaffinity(0))
        series = {"2 processors": set(usable[:2]), f"{len(usable)} processors": set(usable)}
        failures = []

        def run(name, cpus):
            for i in range(STARTS):
                outcome = start_once(floor, cpus)
                if outcome:
                    failures.append(f"{name}, start {i + 1}: {outcome}")
        threads = [threading.Thread(target=run, args=item) for item in series.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [], f"{len(failures)} of {STARTS * len(series)} starts at {floor >> 10} KiB")


if __name__ == "__main__":
    unittest.main()
