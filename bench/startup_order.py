#!/usr/bin/env python3
"""The functions of ferroglen-os that run before its first paint, for the
linker to put together (app/startup_order.txt, read by
cmake/StartupOrder.cmake).

The kernel maps a program's code in 64 KiB windows around each page that
faults, so what start-up costs in memory is the number of windows its
functions are spread over, not their size. This builds the release
program without the order (in build-startup-order: valgrind names only
the functions in the section called .text), runs it under callgrind on
the start-up bench's private display and bus until its page's heading is
painted, and writes the input text section that holds each function of
the program that ran, found by its address in the linker's map (its
sections are those of the ordered build: -ffunction-sections at link
time). Run it again after changes to what start-up runs;
a list that has fallen behind costs memory, never correctness. Needs
valgrind.

  bench/startup_order.py [--write FILE]
"""

import argparse
import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile

import startup

ROOT = startup.ROOT


def executed(profile, binary):
    """Mangled names of the program's own functions in a callgrind profile."""
    out = subprocess.run(["callgrind_annotate", "--threshold=100", profile], check=True,
                         capture_output=True, text=True).stdout
    mine = re.compile(r"^\s*[\d,]+ \([\s\d.]+%\)\s+\S*?:(\S+) \[" + re.escape(binary) + r"\]$")
    # callgrind marks a recursive call's cycle with a quote and a depth.
    return {m.group(1).split("'", 1)[0] for line in out.splitlines() if (m := mine.match(line))}


def symbol_addresses(binary):
    """{name: address} of the program's functions."""
    out = subprocess.run(["nm", "--defined-only", binary], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTWi":
            found[parts[2]] = int(parts[0], 16)
    return found


def text_sections(link_map):
    """[(start, size, name)] of the input text sections in a GNU ld map, by start."""
    found = []
    pending = None
    for line in open(link_map, errors="replace"):
        m = re.match(r"^ (\.text\S*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s)?", line)
        if m and m.group(2):
            found.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1)))
        elif m:
            pending = m.group(1)  # a long name: its address is on the next line
            continue
        elif pending and (m := re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s", line)):
            found.append((int(m.group(1), 16), int(m.group(2), 16), pending))
        pending = None
    return sorted(found)


def section_names(names, addresses, sections):
    """The input sections that hold the functions named: found by address, so
    that a function's cold part (.text.unlikely.*), a constructor that is an
    alias of another and functions that link-time optimisation found
    identical are placed with what runs."""
    starts = [s[0] for s in sections]
    found = set()
    for name in names:
        if name not in addresses:
            continue
        i = bisect.bisect_right(starts, addresses[name]) - 1
        if i >= 0 and sections[i][0] <= addresses[name] < sections[i][0] + sections[i][1]:
            found.add(sections[i][2])
    # The static initialisers and main are placed first by name already.
    return sorted(n for n in found if n not in (".text", ".text.startup") and not n.startswith(".text.startup."))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build-startup-order"),
                   help="the build tree to configure and build without the order")
    p.add_argument("--write", default=os.path.join(ROOT, "app", "startup_order.txt"))
    args = p.parse_args()
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        sys.exit("startup_order.py: needs valgrind (apt-get install valgrind)")
    # The same sections as the ordered build, and the linker's map of them;
    # the program is linked last, so that the map is its own.
    link_map = os.path.join(os.path.abspath(args.build), "ferroglen-os.map")
    subprocess.run(["cmake", "-S", ROOT, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DWEBSHELL_STARTUP_ORDER=OFF", "-DWEBSHELL_BUILD_TESTS=OFF", "-DWEBSHELL_COCOA_CHECKS=OFF",
                    f"-DCMAKE_EXE_LINKER_FLAGS=-ffunction-sections -Wl,-Map={link_map}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", args.build, "--target", "paint-wait", "map-wait"],
                   check=True, stdout=subprocess.DEVNULL)
    if os.path.exists(link_map):
        os.remove(link_map)
    subprocess.run(["cmake", "--build", args.build, "--target", "ferroglen-os"], check=True, stdout=subprocess.DEVNULL)
    app = os.path.abspath(os.path.join(args.build, "app", "ferroglen-os"))
    bench = os.path.join(args.build, "bench")
    scratch = tempfile.mkdtemp(prefix="ferroglen-order-")
    profile = os.path.join(scratch, "callgrind.out")
    h_args = argparse.Namespace(timeout=300, mappings=False, paint_wait=os.path.join(bench, "paint-wait"),
                                map_wait=os.path.join(bench, "map-wait"))
    harness = startup.Harness(h_args)
    try:
        # Terminated once it has painted: callgrind writes its profile then.
        harness.run_once(startup.Program("ferroglen-os under callgrind", [
            "valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}", app],
            startup.ENV_SWITCH))
        names = section_names(executed(profile, app), symbol_addresses(app), text_sections(link_map))
    finally:
        harness.close()
        shutil.rmtree(scratch, ignore_errors=True)
    if not names:
        sys.exit("startup_order.py: the profile names none of the program's functions")
    with open(args.write, "w") as f:
        f.write("# The text sections of ferroglen-os whose code runs before its first\n"
                "# paint (bench/startup_order.py writes this; see cmake/StartupOrder.cmake).\n"
                "# A name that no longer exists is ignored.\n")
        f.write("".join(n + "\n" for n in names))
    print(f"startup_order.py: {len(names)} functions to {os.path.relpath(args.write, ROOT)}")


if __name__ == "__main__":
    main()
