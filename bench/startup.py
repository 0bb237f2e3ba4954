#!/usr/bin/env python3
"""Start-up to first paint, and memory at that moment: ferroglen-os against
bare WebKitGTK floors.

The floors are the repository's floor program five ways: with the engine's
defaults, with the hardware-acceleration policy set to NEVER, with the
engine's compositing switch WEBKIT_DISABLE_COMPOSITING_MODE=1 alone, and
twice with the engine's three switches for a machine without a GPU: that
one, the buffer-transport switch WEBKIT_DISABLE_DMABUF_RENDERER=1, and the
render device named (WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null, which spares
the main process the EGL display it would open only to look for a render
node). The three together are the fastest and smallest the engine goes here
(the policy still has the engine create a GL context to probe the GPU;
bench/FLOORS.md measures the engine's other settings and switches against
them), and the application sets all three itself when it finds no render
node. With them the floor shows the page twice: as it is, and with one small
inline script (--script), since a framework must run its scripts in every
page and the first script a page runs costs the engine about 5 MiB whatever
it is. That one is the reference of every ratio here.

For each run the program is started on a private Xvfb; paint-wait polls the
framebuffer and reports when the page's heading is on screen, and map-wait
reports when the program's top-level window is mapped. Times are measured
from just before the exec. At the first paint the PSS of the program and all
its descendants (the WebKit web, network and GPU processes included) is summed
from /proc/PID/smaps_rollup, anonymous and shared (file-backed and shmem)
apart.

The application's two services are replaced by no-op stand-ins (a fake
python3 and bun first on PATH that only sleep) and left out of the PSS sum:
they are separate programs, not part of the shell. The programs run one after
another, interleaved, in a rotating order, after one discarded warm-up run
each, so that whatever else the machine is doing weighs on all of them alike
and the ratios stay fair. A private session bus serves all runs, as a desktop
would.

  bench/startup.py [--runs N] [--app PATH] [--floor PATH] [--paint-wait PATH]
                   [--map-wait PATH] [--json FILE] [--only NAMES] [--mappings]
  bench/startup.py --floor-variants [--runs N] [--write FILE]

--mappings adds, for each program, where its memory at the first paint
differs from the reference's: PSS and private memory (Private_Clean +
Private_Dirty, which other programs mapping the same libraries do not move)
by process and mapping, from each process's smaps.

--floor-variants runs the floor with the engine's other settings and switches
instead, against the reference floor, to show that none is faster or smaller.

Nothing here is a test: it reports medians and ratios, and fails only when a
program does not paint at all.
"""

import argparse
import array
import ctypes
import json
import math
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_lib  # noqa: E402
SERVICE_MARK = "ferroglen-bench-service"
# Session services that the bus starts on a program's behalf (accessibility).
# They belong to the desktop, not to the program: not counted, not stopped.
SESSION_INFRA = {"dbus-daemon", "at-spi-bus-launcher", "at-spi2-registryd"}
PR_SET_CHILD_SUBREAPER = 36
# The tuned floor's environment: the switches the application sets by itself
# when there is no render node (webshell/src/gtk/gtk_runtime.cpp).
COMPOSITING_SWITCH = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
TWO_SWITCHES = dict(COMPOSITING_SWITCH, WEBKIT_DISABLE_DMABUF_RENDERER="1")
ENV_SWITCH = dict(TWO_SWITCHES, WEBKIT_WEB_RENDER_DEVICE_FILE="/dev/null")
# Its page runs one small inline script: a framework must run its scripts in
# every page, and the first script a page runs costs the engine about 5 MiB
# whatever it is (bench/PROFILE.md).
REFERENCE = "floor (env switches, one script)"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--runs", type=int, default=11, help="measured runs per program (default 11)")
    p.add_argument("--app", default=os.path.join(ROOT, "build/app/ferroglen-os"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build/bench/webkit-floor"))
    p.add_argument("--paint-wait", default=os.path.join(ROOT, "build/bench/paint-wait"))
    p.add_argument("--map-wait", default=os.path.join(ROOT, "build/bench/map-wait"))
    p.add_argument("--timeout", type=float, default=30, help="seconds to wait for a paint")
    p.add_argument("--json", help="also write the medians to this file")
    p.add_argument("--floor-variants", action="store_true",
                   help="measure the floor with the engine's other settings and switches")
    p.add_argument("--write", help="with --floor-variants: also write the table to this Markdown file")
    p.add_argument("--mappings", action="store_true",
                   help="also attribute the difference from the reference by process and mapping (smaps)")
    p.add_argument("--only", help="measure only these programs (names, comma-separated; the reference stays)")
    args = p.parse_args()
    # The programs run in a scratch directory; keep the paths valid there.
    args.app, args.floor, args.paint_wait, args.map_wait = map(
        os.path.abspath, (args.app, args.floor, args.paint_wait, args.map_wait))
    return args


class Program:
    def __init__(self, name, argv, env=None, why=""):
        self.name, self.argv, self.env, self.why = name, argv, env or {}, why


def standard_programs(args):
    return [
        Program("ferroglen-os", [args.app]),
        Program(REFERENCE, [args.floor, "--script"], ENV_SWITCH),
        Program("floor (env switches, no script)", [args.floor], ENV_SWITCH),
        Program("floor (compositing switch)", [args.floor], COMPOSITING_SWITCH),
        Program("floor (policy never)", [args.floor, "--no-accel"]),
        Program("floor (engine defaults)", [args.floor]),
    ]


def floor_variants(args):
    """The floor with each other setting or switch of the engine that could
    bear on start-up or memory, each against the reference floor (the three
    switches, and a page that runs one script). The first two run the very
    same engine path as the reference."""
    f = [args.floor, "--script"]  # every variant shows the reference's page
    sw = ENV_SWITCH
    return [
        Program(REFERENCE, f, sw),
        Program("switches + policy never", f + ["--no-accel"], sw, "nothing more: compositing is already off"),
        Program("switches + SKIA_CPU_PAINTING_THREADS=0", f, dict(sw, WEBKIT_SKIA_CPU_PAINTING_THREADS="0"),
                "nothing more: the threads paint composited tiles only"),
        Program("switches + GDK_GL=disable", f, dict(sw, GDK_GL="disable"),
                "nothing more: the toolkit's GL, which the view does not use"),
        Program("two switches, no device file", f, TWO_SWITCHES,
                "the EGL device query in the main process: Mesa's software driver and LLVM loaded there"),
        Program("compositing switch alone", f, COMPOSITING_SWITCH,
                "the buffer transport on as well"),
        Program("WEBKIT_DISABLE_DMABUF_RENDERER=1 alone", f, {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
                "no buffer transport, so no compositing either; the device query"),
        Program("switches + MEMORY_PRESSURE_MONITOR off", f,
                dict(sw, WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR="1"), "no memory pressure monitor"),
        Program("switches + cache model document-viewer", f + ["--cache-model", "document-viewer"], sw,
                "no memory cache"),
        Program("switches + no WebGL, no 2D canvas accel", f + ["--set", "enable-webgl=false",
                "--set", "enable-2d-canvas-acceleration=false"], sw, ""),
        Program("switches + no page cache, no smooth scrolling", f + ["--set", "enable-page-cache=false",
                "--set", "enable-smooth-scrolling=false"], sw, ""),
        Program("switches + no media, no WebAudio", f + ["--set", "enable-media=false",
                "--set", "enable-webaudio=false", "--set", "enable-mediasource=false"], sw, ""),
        Program("WEBKIT_FORCE_COMPOSITING_MODE=0", f, {"WEBKIT_FORCE_COMPOSITING_MODE": "0"},
                "compositing on demand instead of always"),
        Program("policy on-demand", f + ["--set", "hardware-acceleration-policy=on-demand"], {},
                "compositing on demand instead of always"),
        Program("WEBKIT_DMABUF_RENDERER_FORCE_SHM=1", f, {"WEBKIT_DMABUF_RENDERER_FORCE_SHM": "1"},
                "compositing into shared memory"),
        Program("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1", f, {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"},
                "compositing, painted by Skia on the CPU"),
    ]


# ---------------------------------------------------------------- processes

def proc_table():
    """pid -> parent pid, for every process we can see."""
    return {pid: info[0] for pid, info in e2e_lib.proc_table().items()}


def is_infra(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")) in SESSION_INFRA
    except OSError:
        return False


def descendants(roots, table):
    found, todo = set(), list(roots)
    while todo:
        pid = todo.pop()
        if pid in found or pid not in table or is_infra(pid):
            continue
        found.add(pid)
        todo.extend(c for c, pp in table.items() if pp == pid)
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0")]
    except OSError:
        return []


MEMORY_FIELDS = ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem", "Private", "Footprint")
# Private_Clean + Private_Dirty: the pages only this tree maps. Unlike PSS it
# does not move when other programs on the machine map the same libraries.
PRIVATE_FIELDS = ("Private_Clean", "Private_Dirty")


def memory_kib(pid):
    """{field: KiB} from smaps_rollup; zeros for a process gone or a zombie."""
    out = dict.fromkeys(MEMORY_FIELDS[:-1], 0)
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key = line.split(":", 1)[0]
                if key in out:
                    out[key] = int(line.split()[1])
                elif key in PRIVATE_FIELDS:
                    out["Private"] += int(line.split()[1])
    except OSError:
        pass
    return out


def process_role(pid):
    """The program a process runs: the program under test is "main"."""
    try:
        name = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return "?"
    return name if name.startswith("WebKit") else "main"


def smaps_fields(smaps):
    """(mapping, field, KiB) for each sized field of an smaps file, the mapping
    as (start, end, name), anonymous ones named "[anon]"."""
    vma = None
    for line in smaps:
        head = line.split(None, 5)
        if len(head) >= 5 and "-" in head[0] and ":" not in head[0]:
            start, end = (int(x, 16) for x in head[0].split("-"))
            vma = (start, end, head[5].strip() if len(head) > 5 else "[anon]")
        elif vma and len(head) >= 3 and head[2] == "kB":
            yield vma, head[0], int(head[1])


PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT, PFN_MASK = 1 << 63, (1 << 55) - 1


def footprint_kib(pids):
    """The distinct pages the processes have resident, by physical frame
    (/proc/PID/pagemap; frame numbers need root, else None), and which
    process and mapping first holds each: {(process, mapping): KiB}. Unlike
    PSS and private memory, no other program on the machine moves it."""
    frames = {}
    for pid in sorted(pids, key=lambda p: process_role(p) != "main"):
        role = process_role(pid)
        try:
            with open(f"/proc/{pid}/smaps") as smaps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for vma, field, kib in smaps_fields(smaps):
                    if field == "Rss:" and kib > 0:
                        _frames_of(pagemap, vma, role, frames)
        except OSError:
            continue
    if frames and not any(frames):
        return None
    out = {}
    for key in frames.values():
        out[key] = out.get(key, 0) + PAGE // 1024
    return out


def _frames_of(pagemap, vma, role, frames):
    start, end, name = vma
    step = 1 << 17  # pages a read
    for first in range(start // PAGE, end // PAGE, step):
        count = min(step, end // PAGE - first)
        pagemap.seek(first * 8)
        data = pagemap.read(count * 8)
        if not data.strip(b"\0"):
            continue
        entries = array.array("Q", data)
        for e in entries:
            if e & PRESENT:
                frames.setdefault(e & PFN_MASK, (role, name))


def mappings_kib(pid):
    """{mapping name: [PSS, private] KiB} from smaps, a mapping's pieces summed;
    anonymous mappings under "[anon]"."""
    out = {}
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for (_, _, name), field, kib in smaps_fields(f):
                sums = out.setdefault(name, [0, 0])
                if field == "Pss:":
                    sums[0] += kib
                elif field.rstrip(":") in PRIVATE_FIELDS:
                    sums[1] += kib
    except OSError:
        pass
    return out


class Harness:
    """Xvfb, a session bus and the environment every run shares."""

    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="ferroglen-bench-")
        self.helpers = set()  # our own children that are not under test
        libc = ctypes.CDLL(None, use_errno=True)
        # Processes that double-fork away from the program land here instead
        # of init, so the tree still finds them.
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

        fake = self.fake = os.path.join(self.tmp, "fake-bin")
        os.makedirs(fake)
        for tool in ("python3", "bun"):
            path = os.path.join(fake, tool)
            with open(path, "w") as f:
                f.write(f"#!/bin/bash\nexec -a {SERVICE_MARK} sleep 600\n")
            os.chmod(path, 0o755)
        # The app starts bun in ../pelmo; give it one so that launch succeeds.
        self.cwd = os.path.join(self.tmp, "app")
        for d in ("app", "pelmo", "home"):
            os.makedirs(os.path.join(self.tmp, d))

        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24",
             "-wr", "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        display = self._read_line(rfd, 10, "Xvfb did not report its display")
        os.close(rfd)
        self.helpers.add(self.xvfb.pid)

        bus = os.path.join(self.tmp, "bus")
        self.dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.helpers.add(self.dbus.pid)
        deadline = time.monotonic() + 5
        while not os.path.exists(bus) and time.monotonic() < deadline:
            time.sleep(0.01)

        home = os.path.join(self.tmp, "home")
        self.env = {
            "PATH": fake + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": self.tmp,
            "DISPLAY": f":{display}",
            "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        }

    @staticmethod
    def _read_line(fd, timeout, what):
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise RuntimeError(what)
            chunk = os.read(fd, 64)
            if not chunk:
                raise RuntimeError(what)
            data += chunk
        return data.decode().strip()

    def is_service(self, pid):
        """A service stand-in: still the shell running the script, or after its exec."""
        argv = cmdline(pid)
        return bool(argv) and (argv[0] == SERVICE_MARK or
                               any(a.startswith(self.fake + os.sep) for a in argv))

    def strays(self):
        """Our children that are neither helpers nor finished: orphans of a run."""
        me = os.getpid()
        return {p for p, pp in proc_table().items() if pp == me and p not in self.helpers}

    def reap(self, pids):
        for pid in pids:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass

    def _watcher(self, path, what):
        w = subprocess.Popen([path, "--timeout", str(self.args.timeout)], env=self.env, stdout=subprocess.PIPE)
        self.helpers.add(w.pid)
        if self._read_line(w.stdout.fileno(), 10, f"{what} did not start") != "ready":
            raise RuntimeError(f"{what}: unexpected output")
        return w

    def run_once(self, program):
        """Returns {paint, mapped: ms from exec; Pss...: KiB of the tree; procs}."""
        watchers = []
        try:
            painted = self._watcher(self.args.paint_wait, "paint-wait")
            watchers.append(painted)
            mapped = self._watcher(self.args.map_wait, "map-wait")
            watchers.append(mapped)
            env = dict(self.env, **program.env)
            t0 = time.monotonic_ns()
            prog = subprocess.Popen(program.argv, env=env, cwd=self.cwd, start_new_session=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                line = self._read_line(painted.stdout.fileno(), self.args.timeout + 5,
                                       f"{program.name} never painted its heading")
                table = proc_table()
                tree = descendants({prog.pid} | self.strays(), table)
                counted = [p for p in tree if not self.is_service(p)]
                memory = dict.fromkeys(MEMORY_FIELDS, 0)
                maps = {}
                for pid in counted:
                    for k, v in memory_kib(pid).items():
                        memory[k] += v
                    if self.args.mappings:
                        role = maps.setdefault(process_role(pid), {})
                        for name, (pss, private) in mappings_kib(pid).items():
                            acc = role.setdefault(name, [0, 0, 0])
                            acc[0] += pss
                            acc[1] += private
                frames = footprint_kib(counted)
                memory["Footprint"] = sum(frames.values()) if frames is not None else 0
                if self.args.mappings and frames:
                    for (role, name), kib in frames.items():
                        maps.setdefault(role, {}).setdefault(name, [0, 0, 0])[2] += kib
                shown = self._read_line(mapped.stdout.fileno(), 5, f"{program.name}: no window was mapped")
                return dict(memory, paint=(int(line) - t0) / 1e6, mapped=(int(shown) - t0) / 1e6,
                            procs=len(counted), exec_ns=t0, maps=maps)
            finally:
                self._stop(prog)
        finally:
            for w in watchers:
                w.kill()
                w.wait()
                self.helpers.discard(w.pid)

    def _stop(self, prog):
        tree = descendants({prog.pid} | self.strays(), proc_table())
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in tree:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                prog.poll()
                self.reap(self.strays())
                if not descendants({prog.pid} | self.strays(), proc_table()):
                    return
                time.sleep(0.02)
        prog.wait()
        self.reap(self.strays())

    def close(self):
        self._end_strays()
        for p in (self.dbus, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self._end_strays()  # what the bus leaves behind lands here as well
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _end_strays(self):
        deadline = time.monotonic() + 3
        while (left := self.strays()) and time.monotonic() < deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
            self.reap(left)


# -------------------------------------------------------------------- report

def quartiles(xs):
    if len(xs) < 2:
        return xs[0], xs[0], xs[0]
    q = statistics.quantiles(xs, n=4, method="inclusive")
    return q[0], statistics.median(xs), q[2]


def measure(args, programs):
    harness = Harness(args)
    results = {p.name: [] for p in programs}
    try:
        for p in programs:  # warm-up: font caches, web data directories
            harness.run_once(p)
        for i in range(args.runs):
            k = i % len(programs)
            for p in programs[k:] + programs[:k]:
                results[p.name].append(harness.run_once(p))
            print(f"round {i + 1}/{args.runs} done", file=sys.stderr, flush=True)
    finally:
        harness.close()
    return results


def medians(runs):
    med = {k: statistics.median(r[k] for r in runs) for k in runs[0] if k not in ("exec_ns", "maps")}
    for k in MEMORY_FIELDS:
        med[k] /= 1024  # MiB
    med["Pss_Shared"] = med["Pss_File"] + med["Pss_Shmem"]
    return med


def print_standard(args, programs, results):
    print(f"start-up of each program and PSS of its process tree at first paint, {args.runs} interleaved runs")
    print("(times from exec; fake python3/bun services excluded from PSS; ratios against the "
          f"{REFERENCE} floor)\n")
    print(f"{'program':34} {'paint ms (p25 / median / p75)':32} {'mapped ms':>9}  "
          f"{'PSS MiB (p25 / median / p75)':30} {'anon':>6} {'shared':>6} {'private':>7} {'frames':>7} procs")
    med = {}
    for p in programs:
        runs = results[p.name]
        tq = quartiles([r["paint"] for r in runs])
        mq = quartiles([r["Pss"] / 1024 for r in runs])
        med[p.name] = medians(runs)
        m = med[p.name]
        print(f"{p.name:34} {tq[0]:8.1f} / {tq[1]:8.1f} / {tq[2]:8.1f}   {m['mapped']:9.1f}  "
              f"{mq[0]:7.1f} / {mq[1]:7.1f} / {mq[2]:7.1f}   {m['Pss_Anon']:6.1f} {m['Pss_Shared']:6.1f} "
              f"{m['Private']:7.1f} {m['Footprint']:7.1f} {m['procs']:g}")
    ref = med[REFERENCE]
    print()
    for p in programs:
        if p.name == REFERENCE or REFERENCE not in med:
            continue
        m = med[p.name]
        print(f"{p.name:34} / {REFERENCE}: paint x{m['paint'] / ref['paint']:.2f}   "
              f"mapped x{m['mapped'] / ref['mapped']:.2f}   PSS x{m['Pss'] / ref['Pss']:.2f}   "
              f"anon x{m['Pss_Anon'] / ref['Pss_Anon']:.2f}   shared x{m['Pss_Shared'] / ref['Pss_Shared']:.2f}   "
              f"private x{m['Private'] / ref['Private']:.3f}   "
              f"frames x{m['Footprint'] / max(ref['Footprint'], 1e-9):.3f}")
    return med


def mapping_medians(runs):
    """{(process, mapping): (PSS, private, footprint) KiB}, medians over the runs (0 where absent)."""
    keys = {(role, name) for r in runs for role, maps in r["maps"].items() for name in maps}
    out = {}
    for role, name in keys:
        got = [r["maps"].get(role, {}).get(name, [0, 0, 0]) for r in runs]
        out[role, name] = tuple(statistics.median(g[i] for g in got) for i in (0, 1, 2))
    return out


def print_mappings(programs, results, rows=25):
    """Each program against the reference by process and mapping: where its
    PSS and private memory differ most."""
    ref = mapping_medians(results[REFERENCE])
    for p in programs:
        if p.name == REFERENCE:
            continue
        mine = mapping_medians(results[p.name])
        diff = []
        for key in set(ref) | set(mine):
            a, b = mine.get(key, (0, 0, 0)), ref.get(key, (0, 0, 0))
            diff.append((key, [x - y for x, y in zip(a, b)], a))
        diff.sort(key=lambda d: -abs(d[1][2]))
        print(f"\n{p.name} - {REFERENCE}, by process and mapping, KiB (medians; the program's own figures after):")
        print(f"{'process':22} {'mapping':50} {'PSS':>7} {'private':>7} {'frames':>7}   "
              f"{'PSS':>7} {'private':>7} {'frames':>7}")
        for role in sorted({k[0] for k in set(ref) | set(mine)}):
            sums = [sum(d[1][i] for d in diff if d[0][0] == role) for i in range(3)]
            print(f"{role:22} {'(all, sum of medians)':50} {sums[0]:+7.0f} {sums[1]:+7.0f} {sums[2]:+7.0f}")
        for (role, name), d, a in diff[:rows]:
            print(f"{role:22} {name[-50:]:50} {d[0]:+7.0f} {d[1]:+7.0f} {d[2]:+7.0f}   "
                  f"{a[0]:7.0f} {a[1]:7.0f} {a[2]:7.0f}")


def measure_paired(args, reference, variants):
    """Each round runs every variant next to a run of the reference, the two in
    alternating order, so that each variant is compared with a reference run
    of the same moment. Returns {variant: [(variant run, reference run)]}."""
    harness = Harness(args)
    pairs = {v.name: [] for v in variants}
    try:
        for p in [reference] + variants:  # warm-up
            harness.run_once(p)
        for i in range(args.runs):
            k = i % len(variants)
            for v in variants[k:] + variants[:k]:
                if i % 2:
                    ref, run = harness.run_once(reference), harness.run_once(v)
                else:
                    run, ref = harness.run_once(v), harness.run_once(reference)
                pairs[v.name].append((run, ref))
            print(f"round {i + 1}/{args.runs} done", file=sys.stderr, flush=True)
    finally:
        harness.close()
    return pairs


def sign_test(wins, n):
    """Two-sided p-value of `wins` out of `n` under a fair coin."""
    k = min(wins, n - wins)
    tail = sum(math.comb(n, i) for i in range(k + 1)) / 2 ** n
    return min(1.0, 2 * tail)


def verdict(ratio, p, alpha, less, more):
    return (less if ratio < 1 else more) if p < alpha else "no difference shown"


def print_variants(args, variants, pairs):
    """Each variant against the reference run beside it: the medians of those
    paired ratios, in how many pairs the variant painted first and in how many
    its tree was smaller, and whether that many could be chance (sign tests,
    Bonferroni-corrected over the variants)."""
    alpha = 0.05 / len(variants)
    rows = []
    for v in variants:
        runs = pairs[v.name]
        paint = [r["paint"] / q["paint"] for r, q in runs]
        pss = [r["Pss"] / q["Pss"] for r, q in runs]
        first, smaller = sum(x < 1 for x in paint), sum(x < 1 for x in pss)
        rows.append(dict(v=v, m=medians([r for r, _ in runs]), paint=statistics.median(paint),
                         pss=statistics.median(pss), first=first, smaller=smaller,
                         p_paint=sign_test(first, len(paint)), p_pss=sign_test(smaller, len(pss))))
    ref = medians([q for runs in pairs.values() for _, q in runs])
    switches = " ".join(f"{k}={v}" for k, v in ENV_SWITCH.items())
    lines = [f"The floor with the engine's other settings and switches against the reference floor, {REFERENCE}:",
             f"{switches}",
             f"({ref['paint']:.0f} ms to first paint, {ref['Pss']:.1f} MiB PSS, medians of all its runs), "
             f"{args.runs} rounds; each",
             "round runs every variant once next to a run of the reference, the two in alternating order.",
             "Paint is exec to the heading on screen, PSS the process tree's at that moment. The ratios",
             "are medians of the variant over the reference run beside it; 'first'",
             "counts the pairs in which the variant painted first, 'smaller' those in which its PSS was",
             "smaller, and each p is the sign test's chance of a split that uneven between equals. A variant",
             f"counts as faster or slower, smaller or larger, only with p below 0.05 / {len(variants)} variants =",
             f"{alpha:.4f}. The first two rows run the very same engine path as the reference (the policy and",
             "the painting threads change nothing once compositing is off), so they show what chance alone",
             "looks like. PSS MiB moves with what else the machine runs (shared pages are split between",
             "every process mapping them); the paired ratio does not.", "",
             "| floor | paint ms | paint ratio | first | p | PSS MiB | PSS ratio | smaller | p | paint | PSS |"
             " what it changes |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    order = {v.name: i for i, v in enumerate(variants)}
    rows.sort(key=lambda r: (order[r["v"].name] > 1, r["paint"]))
    n = args.runs
    for r in rows:
        lines.append(f"| {r['v'].name} | {r['m']['paint']:.0f} | {r['paint']:.2f} | {r['first']}/{n} | "
                     f"{r['p_paint']:.4f} | {r['m']['Pss']:.1f} | {r['pss']:.2f} | {r['smaller']}/{n} | "
                     f"{r['p_pss']:.4f} | {verdict(r['paint'], r['p_paint'], alpha, 'faster', 'slower')} | "
                     f"{verdict(r['pss'], r['p_pss'], alpha, 'smaller', 'larger')} | {r['v'].why} |")
    text = "\n".join(lines)
    print(text)
    if args.write:
        with open(args.write, "w") as f:
            f.write("# Floor variants\n\nThe output of `bench/startup.py --floor-variants`"
                    " (`make bench-floors`).\n\n" + text + "\n")


def main():
    args = parse_args()
    programs = floor_variants(args) if args.floor_variants else standard_programs(args)
    if args.only:
        keep = set(args.only.split(",")) | {REFERENCE}
        programs = [p for p in programs if p.name in keep]
    needed = [args.floor, args.paint_wait, args.map_wait] + ([] if args.floor_variants else [args.app])
    for path in needed:
        if not os.access(path, os.X_OK):
            sys.exit(f"startup.py: {path} is not an executable; build first")
    if args.runs < 1:
        sys.exit("startup.py: --runs must be at least 1")

    if args.floor_variants:
        reference, variants = programs[0], programs[1:]
        print_variants(args, variants, measure_paired(args, reference, variants))
        return
    results = measure(args, programs)
    med = print_standard(args, programs, results)
    if args.mappings and REFERENCE in results:
        print_mappings(programs, results)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": args.runs, "reference": REFERENCE, "medians": med}, f, indent=1)


if __name__ == "__main__":
    main()
