"""Soak: many start-and-close cycles of the real program, several displays
at a time. Every cycle must exit with 0 and say nothing, and leave behind no
zombie and no process but the services that it was told to keep."""

import json
import os
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])
CYCLES = int(os.environ.get("SOAK_CYCLES", "200"))


class StartAndClose(unittest.TestCase):
    def test_every_cycle_exits_zero_and_leaves_only_the_services(self):
        workers = max(2, min(4, os.cpu_count() or 2))
        share, extra = divmod(CYCLES, workers)
        procs, first = [], 0
        for w in range(workers):
            n = share + (1 if w < extra else 0)
            procs.append(subprocess.Popen(
                [sys.executable, str(HERE / "soak_worker.py"), str(EXE), str(APP_DIR), str(n), str(first)],
                stdout=subprocess.PIPE, text=True))
            first += n

        done, failures = 0, []
        for p in procs:
            out, _ = p.communicate(timeout=900)
            self.assertEqual(p.returncode, 0, "a soak worker crashed")
            report = json.loads(out)
            done += report["cycles"]
            failures += report["failures"]
        self.assertEqual(failures, [])
        self.assertEqual(done, CYCLES)


if __name__ == "__main__":
    unittest.main()
