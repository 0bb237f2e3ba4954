#!/usr/bin/env python3
"""Bridge round trip: one refused request (page to process to page) through
the framework, against a bare script-message-with-reply echo in the same web
engine.

Both programs show the same page, which sends 2,000 warm-up requests and
then 20,000 more, one at a time. Each program stamps every message's arrival
with the monotonic clock where the platform hands it over; the time between
two arrivals is one full round trip. The programs run one after another,
alternating, on one private Xvfb with one session bus, after one discarded
warm-up run each.

  bench/bridge.py [--runs N] [--bench PATH] [--floor PATH]

Nothing here is a test: it reports medians of each run's p50 and p99 and the
ratio to the floor.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "bench/bridge/page/index.html")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_lib import Display  # noqa: E402


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=7, help="measured runs per program (default 7)")
    p.add_argument("--bench", default=os.path.join(ROOT, "build/bench/bridge-bench"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build/bench/bridge-echo-floor"))
    return p.parse_args()


class Session:
    """One private X display and session bus shared by every run, with data
    directories of its own."""

    def __init__(self):
        self.display = Display(screen="1920x1080x24")
        self.tmp = str(self.display.tmp)
        self.env = dict(self.display.env, XDG_DATA_HOME=os.path.join(self.tmp, "data"),
                        XDG_CACHE_HOME=os.path.join(self.tmp, "cache"))

    def run(self, argv):
        out = subprocess.run(argv, env=self.env, cwd=self.tmp, capture_output=True, text=True, timeout=300)
        for line in out.stdout.splitlines():
            if line.startswith("{"):
                result = json.loads(line)
                if "error" not in result:
                    return result
        raise SystemExit(f"{argv[0]} gave no result (status {out.returncode}): {out.stderr[-2000:]}")

    def close(self):
        self.display.close()


def main():
    args = parse_args()
    programs = {"echo floor": [os.path.abspath(args.floor), PAGE], "framework": [os.path.abspath(args.bench)]}
    session = Session()
    try:
        for argv in programs.values():
            session.run(argv)  # warm-up, discarded
        results = {name: [] for name in programs}
        for i in range(args.runs):
            order = list(programs.items())
            if i % 2:
                order.reverse()
            for name, argv in order:
                results[name].append(session.run(argv))
    finally:
        session.close()

    summary = {}
    print(f"{'program':<12} {'p50 us':>10} {'p99 us':>10} {'mean us':>10}   ({args.runs} runs x 20000 round trips)")
    for name, runs in results.items():
        summary[name] = {k: statistics.median(r[k] for r in runs) for k in ("p50_us", "p99_us", "mean_us")}
        s = summary[name]
        print(f"{name:<12} {s['p50_us']:>10.1f} {s['p99_us']:>10.1f} {s['mean_us']:>10.1f}")
    floor, ours = summary["echo floor"], summary["framework"]
    print(f"ratio        {ours['p50_us'] / floor['p50_us']:>10.2f} {ours['p99_us'] / floor['p99_us']:>10.2f} "
          f"{ours['mean_us'] / floor['mean_us']:>10.2f}   (framework / floor; aim <= 1.2)")


if __name__ == "__main__":
    sys.exit(main())
