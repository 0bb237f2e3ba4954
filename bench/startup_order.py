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
painted, and writes the text sections of every
function of the program that ran (a clone's suffix taken off, a complete
object's constructor or destructor under the base object's name, whose
section holds both). Run it again after changes to what start-up runs;
a list that has fallen behind costs memory, never correctness. Needs
valgrind.

  bench/startup_order.py [--write FILE]
"""

import argparse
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


def section_names(names):
    """The text sections that hold them: with -ffunction-sections a function's
    section is .text.<name>, a clone's .text.<name>.<suffix>, and a complete
    object's constructor or destructor (C1, D1) is an alias in the base
    object's (C2, D2), while a clone of it keeps its own name."""
    bases = {n.split(".", 1)[0] for n in names if n.startswith("_Z")}
    return sorted(bases | {re.sub(r"([CD])1E", r"\g<1>2E", b) for b in bases})


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build-startup-order"),
                   help="the build tree to configure and build without the order")
    p.add_argument("--write", default=os.path.join(ROOT, "app", "startup_order.txt"))
    args = p.parse_args()
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        sys.exit("startup_order.py: needs valgrind (apt-get install valgrind)")
    subprocess.run(["cmake", "-S", ROOT, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DWEBSHELL_STARTUP_ORDER=OFF", "-DWEBSHELL_BUILD_TESTS=OFF", "-DWEBSHELL_COCOA_CHECKS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", args.build, "--target", "ferroglen-os", "paint-wait", "map-wait"],
                   check=True, stdout=subprocess.DEVNULL)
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
        names = section_names(executed(profile, app))
    finally:
        harness.close()
        shutil.rmtree(scratch, ignore_errors=True)
    if not names:
        sys.exit("startup_order.py: the profile names none of the program's functions")
    with open(args.write, "w") as f:
        f.write("# The functions of ferroglen-os that run before its first paint, by the\n"
                "# name of their text section (bench/startup_order.py writes this; see\n"
                "# cmake/StartupOrder.cmake). A name that no longer exists is ignored.\n")
        f.write("".join(n + "\n" for n in names))
    print(f"startup_order.py: {len(names)} functions to {os.path.relpath(args.write, ROOT)}")


if __name__ == "__main__":
    main()
