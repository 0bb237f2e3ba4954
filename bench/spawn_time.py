#!/usr/bin/env python3
"""Time from the window being shown to both services having been spawned.

Each run starts ferroglen-os on a private Xvfb with a window manager. The
window counts as shown when its frame is mapped (map-wait watches the root
window). The services are spawn-stamp programs named python3 and bun, first
on PATH, which write the CLOCK_MONOTONIC time of their own start; the app
runs in a scratch app/ directory with a sibling pelmo/. A negative figure
means the child started before the window manager had shown the window:
the set-up hook runs once the window exists, not once it is on screen.
For scale it also reports the time from the exec of the program to each.

  bench/spawn_time.py [--runs N] [--app PATH] [--map-wait PATH] [--stamp PATH]

Run it after a build (it uses build/). Nothing here is a test: it reports
medians.
"""

import argparse
import contextlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from e2e_lib import Display, wait_for  # noqa: E402


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--app", default=str(ROOT / "build/app/ferroglen-os"))
    p.add_argument("--map-wait", default=str(ROOT / "build/bench/map-wait"))
    p.add_argument("--stamp", default=str(ROOT / "build/bench/spawn-stamp"))
    return p.parse_args()


def one_run(display, args, scratch):
    stamps = scratch / "stamps"
    shutil.rmtree(stamps, ignore_errors=True)
    stamps.mkdir()
    watcher = subprocess.Popen([args.map_wait, "--timeout", "30"], env=display.env, stdout=subprocess.PIPE, text=True)
    if watcher.stdout.readline().strip() != "ready":
        raise RuntimeError("map-wait did not start")
    env = dict(display.env, SPAWN_STAMP_DIR=str(stamps),
               PATH=os.pathsep.join([str(scratch / "bin"), display.env.get("PATH", "")]))
    launched = time.monotonic_ns()  # CLOCK_MONOTONIC, as the helpers use
    app = subprocess.Popen([args.app], cwd=scratch / "app", env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pids = []
    try:
        shown = int(watcher.stdout.readline())
        watcher.wait(5)
        wait_for(lambda: (stamps / "python3").exists() and (stamps / "bun").exists(), 15, 0.005)
        started = {}
        for name in ("python3", "bun"):
            t, pid = (stamps / name).read_text().split()
            started[name] = int(t)
            pids.append(int(pid))
        r = {name: (t - shown) / 1e6 for name, t in started.items()}
        r["exec->shown"] = (shown - launched) / 1e6
        r["exec->both"] = (max(started.values()) - launched) / 1e6
        return r
    finally:
        app.send_signal(signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            app.wait(10)
        if app.poll() is None:
            app.kill()
            app.wait()
        if watcher.poll() is None:
            watcher.kill()
            watcher.wait()
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)


def main():
    args = parse_args()
    scratch = Path(tempfile.mkdtemp(prefix="spawn-time-"))
    try:
        (scratch / "app").mkdir()
        (scratch / "pelmo").mkdir()
        (scratch / "bin").mkdir()
        for name in ("python3", "bun"):
            (scratch / "bin" / name).symlink_to(os.path.abspath(args.stamp))
        results = {"python3": [], "bun": [], "both": [], "exec->shown": [], "exec->both": []}
        with Display() as display:
            one_run(display, args, scratch)  # warm-up, not counted
            for _ in range(args.runs):
                r = one_run(display, args, scratch)
                for key in ("python3", "bun", "exec->shown", "exec->both"):
                    results[key].append(r[key])
                results["both"].append(max(r["python3"], r["bun"]))
                time.sleep(0.2)
        print(f"ms, median / min / max of {args.runs} runs")
        for key, label in (("python3", "shown -> API server"), ("bun", "shown -> UI dev server"),
                           ("both", "shown -> both spawned"), ("exec->shown", "exec -> window shown"),
                           ("exec->both", "exec -> both spawned")):
            v = results[key]
            print(f"  {label:24s} {statistics.median(v):8.2f}  {min(v):8.2f}  {max(v):8.2f}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
