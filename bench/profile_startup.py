#!/usr/bin/env python3
"""Where start-up time goes: ferroglen-os and the environment-switch floor
side by side, with the time from exec to each step of the critical path.

The programs run as in bench/startup.py (private Xvfb, interleaved rounds),
with the startup-trace library preloaded. It marks, in the program and in the
engine's web and network processes that inherit it: entry to main, GTK's
initialisation, each process spawn, the page load request, the window shown,
the event loop, and the private-scheme request; paint-wait and map-wait add
the window mapped and the heading painted. Medians over the rounds, in ms
from the exec.

  bench/profile_startup.py [--runs N] [--app PATH] [--floor PATH]
                           [--paint-wait PATH] [--map-wait PATH] [--trace PATH]

The preloaded markers cost a little time themselves, so the figures here are
for reading the order and the gaps, not for ratios: those are
bench/startup.py's.
"""

import argparse
import os
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import startup  # noqa: E402

ENGINE = {"WebKitWebProcess": "web process", "WebKitNetworkProcess": "network process"}


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=9)
    p.add_argument("--app", default=os.path.join(ROOT, "build-release/app/ferroglen-os"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build-release/bench/webkit-floor"))
    p.add_argument("--paint-wait", default=os.path.join(ROOT, "build-release/bench/paint-wait"))
    p.add_argument("--map-wait", default=os.path.join(ROOT, "build-release/bench/map-wait"))
    p.add_argument("--trace", default=os.path.join(ROOT, "build-release/bench/libstartup-trace.so"))
    p.add_argument("--timeout", type=float, default=30)
    args = p.parse_args()
    for name in ("app", "floor", "paint_wait", "map_wait", "trace"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def events(log, exec_ms, program):
    """{step: ms from exec} from one run's trace, the first of each."""
    out = {}
    try:
        with open(log) as f:
            lines = f.read().splitlines()
    except OSError:
        return out
    for line in lines:
        parts = line.split(" ", 3)
        if len(parts) < 4:
            continue
        who, _, ms, what = parts
        if who == program:
            who = "program"
        elif who in ENGINE:
            who = ENGINE[who]
        else:
            continue  # a service stand-in
        out.setdefault(f"{who}: {what}", float(ms) - exec_ms)
    return out


def main():
    args = parse_args()
    for path in (args.app, args.floor, args.paint_wait, args.map_wait, args.trace):
        if not os.path.exists(path):
            sys.exit(f"profile_startup.py: {path} is missing; build first")
    harness = startup.Harness(args)
    log = os.path.join(harness.tmp, "trace.log")
    trace = {"LD_PRELOAD": args.trace, "STARTUP_TRACE_LOG": log}
    programs = [startup.Program("ferroglen-os", [args.app], trace),
                startup.Program(startup.REFERENCE, [args.floor, "--script"], dict(startup.ENV_SWITCH, **trace))]
    results = {p.name: [] for p in programs}

    def run(p):
        if os.path.exists(log):
            os.unlink(log)
        r = harness.run_once(p)
        steps = events(log, r["exec_ns"] / 1e6, os.path.basename(p.argv[0]))
        steps["window mapped"] = r["mapped"]
        steps["heading painted"] = r["paint"]
        return steps

    try:
        for p in programs:
            run(p)
        for i in range(args.runs):
            for p in programs[i % 2:] + programs[:i % 2]:
                results[p.name].append(run(p))
            print(f"round {i + 1}/{args.runs} done", file=sys.stderr, flush=True)
    finally:
        harness.close()

    med = {}
    for name, runs in results.items():
        keys = {k for r in runs for k in r}
        med[name] = {k: statistics.median(r[k] for r in runs if k in r) for k in keys}
    steps = sorted({k for m in med.values() for k in m}, key=lambda k: min(m.get(k, 1e9) for m in med.values()))
    names = [p.name for p in programs]
    print(f"ms from exec, medians of {args.runs} interleaved runs (markers preloaded)\n")
    print(f"{'step':44}" + "".join(f"{n:>22}" for n in names))
    for k in steps:
        print(f"{k:44}" + "".join(f"{med[n][k]:22.1f}" if k in med[n] else f"{'':>22}" for n in names))


if __name__ == "__main__":
    main()
