#!/usr/bin/env python3
"""Cost curves: how the framework's cost grows with the work, at each size
against a floor that does the same job with WebKitGTK's bare API.

  private scheme  the page fetches an asset of 1 KiB, 1 MiB and 32 MiB, and
                  100 of the small one at once; the floor's scheme handler
                  answers from static memory
  bridge          round trip of a message of 100 B, 64 KiB, 1 MiB and 16 MiB
                  of ASCII, of 1 MiB a quarter of whose characters are
                  escaped or not ASCII, and of 1 MiB of small objects;
                  messages per second at 1 KiB one at a time and with 64 in
                  flight. The floor is a script message echo with reply made
                  to read each message into the process and answer with a
                  new string that the page parses: the least any bridge
                  that reads its messages does through the engine's API.
                  Then the round trip at the default bound, 64 MiB, and the
                  peak resident memory of the program's own process then.
                  The same rows again against the bare echo, which reads
                  nothing, as the engine's limit
  events          one emit from the process to 1, 16 and 256 listeners of the
                  page, each on a channel of its own: time from the emit to
                  the page's word that the last one has it, and the PSS of the
                  process tree then; the floor evaluates that many scripts
  spawn output    lines per second through the shell facility's channel,
                  against `cat` into a pipe (bench/drain --lines)

Both programs show the same page (bench/curves/page) on one private Xvfb
with one session bus. Each round runs every case once in each program, the
two in alternating order, after one discarded warm-up round; the figures are
medians over the rounds, the ratio is ferroglen's over the floor's (for a
rate, the floor's over ferroglen's), so above 1 is always a cost.

  bench/curves.py [--rounds N] [--build DIR] [--json FILE]

Nothing here is a test.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "bench/curves/page/index.html")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_lib import Display  # noqa: E402

LISTENERS = (1, 16, 256)
# The tuned floor, as in bench/startup.py: without a GPU the engine's three
# switches are its fastest and smallest setting, and the framework takes the
# same path by itself.
ENV_SWITCH = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1", "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
              "WEBKIT_WEB_RENDER_DEVICE_FILE": "/dev/null"}
EMITS = 15
FLOOR_ONLY_CASES = ("bridge_read", "bound_read")

# (curve, label, where the figure is, unit, a rate?); a third item in the
# place names the floor's own case when it differs from ferroglen's.
BRIDGE_ROWS = [
    ("round trip 100 B", "echo_100b_ms", "ms", False),
    ("round trip 64 KiB", "echo_64k_ms", "ms", False),
    ("round trip 1 MiB", "echo_1m_ms", "ms", False),
    ("round trip 16 MiB", "echo_16m_ms", "ms", False),
    ("round trip 1 MiB, 1/4 escaped or not ASCII", "echo_1m_escaped_ms", "ms", False),
    ("round trip 1 MiB of small objects", "echo_1m_objects_ms", "ms", False),
    ("messages/s at 1 KiB, one at a time", "echo_1k_serial_per_s", "/s", True),
    ("messages/s at 1 KiB, 64 in flight", "echo_1k_per_s", "/s", True),
]
ROWS = [
    ("private scheme", "fetch 1 KiB", ("scheme", "fetch_1k_ms"), "ms", False),
    ("private scheme", "fetch 1 MiB", ("scheme", "fetch_1m_ms"), "ms", False),
    ("private scheme", "fetch 32 MiB", ("scheme", "fetch_32m_ms"), "ms", False),
    ("private scheme", "100 x 1 KiB at once", ("scheme", "fetch_1k_x100_ms"), "ms", False),
] + [("bridge", label, ("bridge", key, "bridge_read"), unit, rate) for label, key, unit, rate in BRIDGE_ROWS
     ] + [
    ("bridge", "round trip 64 MiB, the default bound", ("bound", "echo_64m_ms", "bound_read"), "ms", False),
    ("bridge", "64 MiB: peak resident memory of the process", ("bound", "peak_mib", "bound_read"), "MiB", False),
] + [("bridge vs bare echo", label, ("bridge", key), unit, rate) for label, key, unit, rate in BRIDGE_ROWS
] + [r for n in LISTENERS for r in (
    ("events", f"{n} listener{'s' if n > 1 else ''}: last delivery", (f"events{n}", "deliver_ms"), "ms", False),
    ("events", f"{n} listener{'s' if n > 1 else ''}: PSS of the tree", (f"events{n}", "pss_mib"), "MiB", False))]


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--rounds", type=int, default=9, help="measured rounds (default 9)")
    p.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    p.add_argument("--json", help="also write the medians to this file")
    p.add_argument("--lines-rounds", type=int, default=7, help="rounds of bench/drain --lines")
    p.add_argument("--only", help="only these curves (comma-separated: scheme, bridge, events, spawn)")
    return p.parse_args()


class Session:
    """One private X display and session bus for every run."""

    def __init__(self):
        self.display = Display(screen="1920x1080x24")
        tmp = str(self.display.tmp)
        self.cwd = tmp
        self.env = dict(self.display.env, XDG_DATA_HOME=os.path.join(tmp, "data"),
                        XDG_CACHE_HOME=os.path.join(tmp, "cache"))

    def run(self, argv, env=None):
        out = subprocess.run(argv, env=dict(self.env, **(env or {})), cwd=self.cwd, capture_output=True, text=True, timeout=600)
        for line in out.stdout.splitlines():
            if line.startswith("{"):
                result = json.loads(line)
                if "error" in result["page"]:
                    raise SystemExit(f"{argv[0]}: the page failed: {result['page']['error']}")
                return result
        raise SystemExit(f"{argv[0]} gave no result (status {out.returncode}): {out.stderr[-2000:]}")

    def close(self):
        self.display.close()


def figures(result):
    """The figures of one run, flattened."""
    out = dict(result["page"])
    if result["deliver_us"]:
        out["deliver_ms"] = statistics.median(result["deliver_us"]) / 1e3
    out["pss_mib"] = result["pss_kib"] / 1024
    out["peak_mib"] = result["peak_kib"] / 1024
    return out


def cases(only=None):
    """(case, the programs' arguments, environment)."""
    def wanted(curve):
        return not only or curve in only.split(",")
    if wanted("scheme"):
        yield "scheme", ["scheme"], {}
    if wanted("bridge"):
        yield "bridge", ["bridge"], {}
        # Against the floor only: the bare echo made to read each message and
        # answer with a new string, the least the engine's API lets a bridge
        # that reads do.
        yield "bridge_read", ["bridge-read"], {}
        # The default bound alone, for the memory it takes at its peak.
        yield "bound", ["bridge"], {"CURVES_CASES": "64m"}
        yield "bound_read", ["bridge-read"], {"CURVES_CASES": "64m"}
    if wanted("events"):
        for n in LISTENERS:
            yield f"events{n}", ["events", str(n), str(EMITS)], {}


def measure(args):
    bench = os.path.join(args.build, "bench")
    programs = {
        "ferroglen": (lambda mode: [os.path.join(bench, "curves-bench")] + mode, {}),
        "floor": (lambda mode: [os.path.join(bench, "curves-floor"), PAGE] + mode, ENV_SWITCH),
    }
    session = Session()
    runs = {name: {case: [] for case, _, _ in cases(args.only)} for name in programs}
    try:
        for r in range(args.rounds + 1):
            for case, mode, extra in cases(args.only):
                order = [(n, p) for n, p in programs.items() if n == "floor" or case not in FLOOR_ONLY_CASES]
                if r % 2:
                    order.reverse()
                for name, (argv, env) in order:
                    got = figures(session.run(argv(mode), dict(env, **extra)))
                    if r > 0:  # the first round warms up
                        runs[name][case].append(got)
            print(f"curves: round {r}/{args.rounds} done", file=sys.stderr, flush=True)
    finally:
        session.close()
    return runs


def lines_curve(args):
    """bench/drain --lines: {line length: (facility lines/s, cat lines/s)}."""
    drain = os.path.join(args.build, "bench", "drain")
    r = subprocess.run([drain, "--lines", "--rounds", str(args.lines_rounds)], capture_output=True, text=True,
                       timeout=1800)
    out = {}
    for line in r.stdout.splitlines():
        if line.startswith("{"):
            d = json.loads(line)
            out[d["line_bytes"]] = (d["facility_lines_per_s"], d["cat_lines_per_s"])
    return out, r.stdout


def fmt(v, unit):
    if unit == "/s":
        return f"{v:,.0f} /s"
    if unit == "MiB":
        return f"{v:.1f} MiB"
    return f"{v:.3f} ms" if v < 10 else f"{v:.1f} ms"


def table(args, runs, lines):
    rows = []
    for curve, label, (case, key, *floor_case), unit, rate in ROWS:
        ours = [f[key] for f in runs["ferroglen"].get(case, [])]
        floor = [f[key] for f in runs["floor"].get(floor_case[0] if floor_case else case, [])]
        if not ours or not floor:
            continue
        mo, mf = statistics.median(ours), statistics.median(floor)
        # The spread: the ratio of each round's pair, p25 to p75.
        pairs = sorted((f / o if rate else o / f) for o, f in zip(ours, floor))
        q = lambda p: pairs[min(len(pairs) - 1, int(p * len(pairs)))]
        ratio = mf / mo if rate else mo / mf
        rows.append((curve, label, fmt(mo, unit), fmt(mf, unit), f"{ratio:.2f}", f"{q(0.25):.2f}-{q(0.75):.2f}"))
    for length, (ours, cat) in sorted(lines.items()):
        rows.append(("spawn output", f"lines of {length} B", f"{ours:,.0f} /s", f"{cat:,.0f} /s", f"{cat / ours:.2f}",
                     ""))
    return rows


def print_table(args, rows):
    head = ("curve", "size", "ferroglen", "floor", "ratio", "pairs p25-p75")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(f"cost curves, medians of {args.rounds} interleaved rounds (ratio: ferroglen's cost over the floor's)")
    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))


def main():
    args = parse_args()
    for exe in ("curves-bench", "curves-floor", "drain"):
        if not os.access(os.path.join(args.build, "bench", exe), os.X_OK):
            sys.exit(f"curves.py: {exe} is not built in {args.build}")
    runs = measure(args)
    lines = lines_curve(args)[0] if not args.only or "spawn" in args.only.split(",") else {}
    rows = table(args, runs, lines)
    print_table(args, rows)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"rounds": args.rounds, "rows": rows}, f, indent=1)


if __name__ == "__main__":
    main()
