#!/usr/bin/env python3
"""The benchmark report: runs every benchmark of bench/ against its floor and
prints one table of figures, ratios and targets.

Each benchmark interleaves the program with its floor itself (start-up with
the bare WebKitGTK floors, the bridge with the bare script-message echo,
draining with cat, the cost curves with the same page on WebKitGTK's bare
API); this script runs them one after another on the release
build, reads their output and puts the figures side by side. With --write it
also keeps the table and every benchmark's own output in a Markdown file.

  bench/report.py [--build DIR] [--quick] [--write FILE]

Nothing here is a test: a missed target is reported, never failed on.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build-release"), help="a release build directory")
    p.add_argument("--quick", action="store_true", help="fewer runs of each benchmark (a rough look)")
    p.add_argument("--write", help="also write the report to this Markdown file")
    return p.parse_args()


class Bench:
    """One benchmark's run: its command line and what it printed."""

    def __init__(self, name, argv, json_path=None):
        self.name, self.argv, self.json_path = name, argv, json_path
        self.output, self.error = "", None

    def run(self):
        print(f"report: running {self.name} ...", file=sys.stderr, flush=True)
        try:
            r = subprocess.run(self.argv, capture_output=True, text=True, timeout=1800, cwd=ROOT)
        except (OSError, subprocess.TimeoutExpired) as e:
            self.error = str(e)
            return self
        self.output = r.stdout
        if r.returncode != 0:
            self.error = f"exit status {r.returncode}: {r.stderr.strip()[-500:]}"
        return self


def number(pattern, text, group=1):
    m = re.search(pattern, text, re.MULTILINE)
    return float(m.group(group)) if m else None


# ---------------------------------------------------------------- parsers

def startup_figures(path):
    """The medians bench/startup.py wrote: {"reference": name, "medians": {program: {...}}}."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def bridge_figures(text):
    """program -> (p50 us, p99 us)."""
    out = {}
    for name in ("echo floor", "framework"):
        m = re.search(r"^" + re.escape(name) + r"\s+([\d.]+)\s+([\d.]+)", text, re.MULTILINE)
        if m:
            out[name] = (float(m.group(1)), float(m.group(2)))
    return out


def drain_figures(text):
    """contender -> GiB/s."""
    out = {}
    for name in ("facility, dropped", "facility, listening", "cat > /dev/null"):
        v = number(r"^\s+" + re.escape(name) + r"\s+[\d.]+ s\s+([\d.]+) GiB/s", text)
        if v is not None:
            out[name] = v
    return out


def resolve_figures(text):
    """case -> (ns per request, allocations per request)."""
    out = {}
    try:
        data = json.loads(text)
    except ValueError:
        return out
    for b in data.get("benchmarks", []):
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}.get(b.get("time_unit", "ns"), 1)
        out[b["name"].split("/", 1)[-1]] = (b["real_time"] * scale, b.get("allocs", 0.0))
    return out


def curve_rows(path):
    """The rows bench/curves.py wrote: (curve, size, ours, floor, ratio, spread)."""
    try:
        with open(path) as f:
            return json.load(f)["rows"]
    except (OSError, ValueError, KeyError):
        return None


def spawn_figures(text):
    """(window shown -> both services spawned, exec -> window shown), medians in ms."""
    return (number(r"shown -> both spawned\s+([-\d.]+)", text), number(r"exec -> window shown\s+([-\d.]+)", text))


def sizes(path):
    """(bytes on disk, bytes stripped) of an executable, or None."""
    if not os.path.exists(path):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "stripped")
        r = subprocess.run(["strip", "-o", stripped, path], capture_output=True)
        return os.path.getsize(path), os.path.getsize(stripped) if r.returncode == 0 else None


# ---------------------------------------------------------------- the table

class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, ours, floor, ratio, target, met):
        verdict = "" if met is None else ("met" if met else "MISSED")
        self.rows.append((measure, ours, floor, ratio, target, verdict))

    def text(self):
        head = ("measure", "ferroglen-os", "floor", "ratio", "target", "")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
        return "\n".join([line(head), line(["-" * w for w in widths])] + [line(r) for r in self.rows])

    def markdown(self):
        head = ("Measure", "ferroglen-os", "Floor", "Ratio", "Target", "")
        out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        out += ["| " + " | ".join(str(c) for c in r) + " |" for r in self.rows]
        return "\n".join(out)


def ratio_row(table, measure, ours, floor, unit, fmt, target_text, target_ok):
    if ours is None or floor is None:
        table.add(measure, "n/a", "n/a", "", target_text, None)
        return
    r = ours / floor
    table.add(measure, f"{ours:{fmt}} {unit}", f"{floor:{fmt}} {unit}", f"{r:.2f}", target_text,
              target_ok(r) if target_ok else None)


def build_table(results, build):
    t = Table()
    s = startup_figures(results["startup"].json_path)
    if s and "ferroglen-os" in s["medians"] and s["reference"] in s["medians"]:
        med, ref_name = s["medians"], s["reference"]
        app, ref = med["ferroglen-os"], med[ref_name]
        short = ref_name[ref_name.index("(") + 1:-1]
        ratio_row(t, f"start-up to first paint (vs floor, {short})", app["paint"], ref["paint"], "ms", ".0f",
                  "<= 1.00", lambda r: r <= 1.00)
        ratio_row(t, f"PSS at first paint (vs floor, {short})", app["Pss"], ref["Pss"], "MiB", ".1f",
                  "<= 1.00", lambda r: r <= 1.00)
        ratio_row(t, "  anonymous", app["Pss_Anon"], ref["Pss_Anon"], "MiB", ".1f", "", None)
        ratio_row(t, "  shared (file-backed and shmem)", app["Pss_Shared"], ref["Pss_Shared"], "MiB", ".1f", "", None)
        # The tree's distinct resident frames: unlike PSS, not moved by other
        # programs that map the engine's libraries (bench/CURVES.md).
        if app.get("Footprint") and ref.get("Footprint"):
            ratio_row(t, "  resident frames of the tree", app["Footprint"], ref["Footprint"], "MiB", ".1f", "", None)
        ratio_row(t, f"exec to window mapped (vs floor, {short})", app["mapped"], ref["mapped"], "ms", ".0f", "", None)
        for name, m in med.items():
            if name in ("ferroglen-os", ref_name):
                continue
            short = name[name.index("(") + 1:-1]
            ratio_row(t, f"start-up to first paint (vs floor, {short})", app["paint"], m["paint"], "ms", ".0f", "", None)
            ratio_row(t, f"PSS at first paint (vs floor, {short})", app["Pss"], m["Pss"], "MiB", ".1f", "", None)
    else:
        t.add("start-up and PSS", "n/a", "n/a", "", "", None)

    b = bridge_figures(results["bridge"].output)
    ours, floor = b.get("framework"), b.get("echo floor")
    ratio_row(t, "bridge round trip p50 (vs bare echo)", ours and ours[0], floor and floor[0], "us", ".1f",
              "<= 1.2", lambda r: r <= 1.2)
    ratio_row(t, "bridge round trip p99 (vs bare echo)", ours and ours[1], floor and floor[1], "us", ".1f", "", None)

    d = drain_figures(results["drain"].output)
    cat = d.get("cat > /dev/null")
    ratio_row(t, "drain throughput, handles dropped (vs cat)", d.get("facility, dropped"), cat, "GiB/s", ".2f",
              ">= 0.8", lambda r: r >= 0.8)
    ratio_row(t, "drain throughput, every line received (vs cat)", d.get("facility, listening"), cat, "GiB/s",
              ".2f", "", None)

    res = resolve_figures(results["resolve"].output)
    if res:
        worst = max(res.values(), key=lambda v: v[0])
        allocs = max(v[1] for v in res.values())
        t.add(f"private-scheme resolution, slowest of {len(res)} addresses", f"{worst[0]:.0f} ns", "", "",
              "< 1000 ns", worst[0] < 1000)
        t.add("private-scheme resolution, heap allocations per request", f"{allocs:g}", "", "", "0", allocs == 0)
    else:
        t.add("private-scheme resolution", "n/a", "", "", "< 1000 ns", None)

    rows = curve_rows(results["curves"].json_path)
    if rows:
        for curve, size, ours, floor, ratio, _ in rows:
            # The bare echo is the engine's limit, which no bridge that reads can
            # meet; the peak memory at the bound is measured, not judged.
            if curve == "bridge vs bare echo" or "peak" in size:
                t.add(f"{curve}: {size}", ours, floor, ratio, "", None)
            else:
                t.add(f"{curve}: {size}", ours, floor, ratio, "<= 1.10", float(ratio) <= 1.10)
    else:
        t.add("cost curves", "n/a", "n/a", "", "<= 1.10", None)

    shown_to_spawned, exec_to_shown = spawn_figures(results["spawn"].output)
    for label, v in (("exec to window shown, with a window manager", exec_to_shown),
                     ("window shown to both services spawned", shown_to_spawned)):
        t.add(label, "n/a" if v is None else f"{v:.1f} ms", "", "", "", None)

    app_size = sizes(os.path.join(build, "app/ferroglen-os"))
    floor_size = sizes(os.path.join(build, "bench/webkit-floor"))
    if app_size:
        t.add("binary size (stripped)", f"{app_size[1] / 1024:.0f} KiB" if app_size[1] else "n/a",
              f"{floor_size[1] / 1024:.0f} KiB" if floor_size and floor_size[1] else "", "", "", None)
        t.add("binary size (as built, with symbols)", f"{app_size[0] / 1024:.0f} KiB",
              f"{floor_size[0] / 1024:.0f} KiB" if floor_size else "", "", "", None)
    return t


def machine():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    gpu = "a GPU render node" if any(n.startswith("renderD") for n in _listdir("/dev/dri")) else "no GPU"
    return f"{os.cpu_count()} cores ({model}), {gpu}, Linux {platform.release()}"


def _listdir(path):
    try:
        return os.listdir(path)
    except OSError:
        return []


def main():
    args = parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    py = sys.executable
    quick = args.quick
    scratch = tempfile.mkdtemp(prefix="bench-report-")
    startup_json = os.path.join(scratch, "startup.json")
    curves_json = os.path.join(scratch, "curves.json")
    benches = {
        "startup": Bench("start-up to first paint and PSS (bench/startup.py)", [
            py, "bench/startup.py", "--runs", "3" if quick else "11", "--app", os.path.join(build, "app/ferroglen-os"),
            "--floor", os.path.join(bench, "webkit-floor"), "--paint-wait", os.path.join(bench, "paint-wait"),
            "--map-wait", os.path.join(bench, "map-wait"), "--json", startup_json], startup_json),
        "bridge": Bench("bridge round trip (bench/bridge.py)", [
            py, "bench/bridge.py", "--runs", "2" if quick else "7", "--bench", os.path.join(bench, "bridge-bench"),
            "--floor", os.path.join(bench, "bridge-echo-floor")]),
        "drain": Bench("drain throughput (bench/drain)", [
            os.path.join(bench, "drain"), "--gib", "1" if quick else "4", "--rounds", "3" if quick else "7"]),
        "resolve": Bench("private-scheme resolution (bench/resolve)", [
            os.path.join(bench, "resolve"), "--benchmark_format=json",
            "--benchmark_min_time=0.1" if quick else "--benchmark_min_time=0.5"]),
        "curves": Bench("cost curves (bench/curves.py)", [
            py, "bench/curves.py", "--rounds", "3" if quick else "9", "--lines-rounds", "3" if quick else "7",
            "--build", build, "--json", curves_json], curves_json),
        "spawn": Bench("window shown to services spawned (bench/spawn_time.py)", [
            py, "bench/spawn_time.py", "--runs", "5" if quick else "15", "--app", os.path.join(build, "app/ferroglen-os"),
            "--map-wait", os.path.join(bench, "map-wait"), "--stamp", os.path.join(bench, "spawn-stamp")]),
    }
    for b in benches.values():
        b.run()

    table = build_table(benches, build)
    shutil.rmtree(scratch, ignore_errors=True)
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    where = machine()
    print(f"\nbenchmark report, {when}; {where}\n")
    print(table.text())
    failed = [b for b in benches.values() if b.error]
    for b in failed:
        print(f"\n{b.name} failed: {b.error}")

    if args.write:
        parts = [
            "# Benchmark results",
            "",
            f"The latest output of `make bench`, {when}.",
            "",
            f"Machine: {where}.",
            "",
            "Release build. Each benchmark runs the program and its floor interleaved in one session,",
            "so that whatever else the machine is doing weighs on both alike; ratios are ferroglen-os",
            "over the floor. Start-up is judged against the floor program with the engine's",
            "environment switches WEBKIT_DISABLE_COMPOSITING_MODE=1, WEBKIT_DISABLE_DMABUF_RENDERER=1 and",
            "WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null, the fastest and smallest floor on a machine without",
            "a GPU, and the path the application takes there by itself (`make bench-floors` measures the engine's other settings and",
            "switches against it: bench/FLOORS.md), showing the page with one small inline script, as a",
            "framework's pages must run scripts. PSS is the whole process tree's, so it moves with what",
            "else runs on the machine; the ratio is taken within one session. The cost curves",
            "(bench/curves.py) are ratios of cost, so above 1 is slower or larger for every row, rates",
            "included; the bridge is judged against the floor that reads each message and answers with",
            "a new string the page parses, beside the bare echo (no target), the engine's limit;",
            "bench/CURVES.md says what each change to them bought.",
            "",
            table.markdown(),
            "",
            "## What each benchmark printed",
        ]
        for b in benches.values():
            parts += ["", f"### {b.name}", "", "```"]
            body = b.output.strip()
            if b.name.startswith("private-scheme"):
                res = resolve_figures(b.output)
                body = "\n".join(f"{k:24s} {ns:8.1f} ns  allocs {a:g}" for k, (ns, a) in res.items()) or body
            parts += [body or "(no output)"]
            if b.error:
                parts += [f"failed: {b.error}"]
            parts += ["```"]
        # The history of the cost curves, kept by hand: the tables before
        # and after each change.
        history = os.path.join(ROOT, "bench", "CURVES.md")
        if os.path.exists(history):
            with open(history) as f:
                parts += ["", "## History of the cost curves (bench/CURVES.md)", "",
                          f.read().split("\n", 1)[1].strip().replace("\n## ", "\n### ")]
        with open(args.write, "w") as f:
            f.write("\n".join(parts) + "\n")
        print(f"\nreport: written to {os.path.relpath(args.write, ROOT)}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
