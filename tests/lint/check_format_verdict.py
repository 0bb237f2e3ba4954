#!/usr/bin/env python3
"""The lint's format check gives one verdict with clang-format 14 and 19:
the tree is clean under each alone; a source that only one of them accepts
fails when both are there; and another version is left out with one line.

  check_format_verdict.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

VERSIONS = ("14", "19")
TOOLS = ("bash", "dirname", "sed", "git", "xargs", "cat")
# The same declaration as each version would write it.
ONLY = {"14": "struct stat st {};\n", "19": "struct stat st{};\n"}


def bin_dir(root, name, clang_format=None, script=None):
    """A PATH of the lint's tools and one clang-format: a version's under its
    versioned name, as Debian installs it, or a script as clang-format."""
    path = os.path.join(root, name)
    os.makedirs(path)
    for tool in TOOLS:
        os.symlink(shutil.which(tool), os.path.join(path, tool))
    target = os.path.join(path, "clang-format")
    if clang_format:
        os.symlink(clang_format, f"{target}-{name}")
    if script:
        with open(target, "w") as f:
            f.write(script)
        os.chmod(target, 0o755)
    return path


def lint(source, path, *args):
    return subprocess.run([os.path.join(source, "scripts", "lint"), "--format", *args],
                          env=dict(os.environ, PATH=path), capture_output=True, text=True, timeout=120)


def main(source):
    problems = []
    with tempfile.TemporaryDirectory() as root:
        alone = {}
        for v in VERSIONS:
            exe = shutil.which(f"clang-format-{v}")
            if not exe:
                sys.exit(f"FAIL: clang-format-{v} is not installed (scripts/install-deps installs it)")
            alone[v] = bin_dir(root, v, clang_format=exe)
        both = os.pathsep.join(alone.values())

        for v, path in alone.items():
            r = lint(source, path, "--all-formatters")
            if r.returncode != 2:
                problems.append(f"with clang-format {v} alone --all-formatters did not refuse: {r.returncode}")
            r = lint(source, path)
            if r.returncode != 0:
                problems.append(f"clang-format {v} would format the tree differently:\n{r.stdout}{r.stderr}")

        sources = os.path.join(root, "sources")
        os.makedirs(sources)
        shutil.copy(os.path.join(source, ".clang-format"), sources)
        for v, text in ONLY.items():
            fixture = os.path.join(sources, f"only_{v}.cpp")
            with open(fixture, "w") as f:
                f.write("#include <sys/stat.h>\n" + text)
            if lint(source, alone[v], fixture).returncode != 0:
                problems.append(f"clang-format {v} refuses its own form {text.strip()!r}")
            if lint(source, both, fixture).returncode == 0:
                problems.append(f"with both versions the lint passes {text.strip()!r}, which only {v} accepts")

        newer = bin_dir(root, "newer", script="#!/bin/sh\necho 'Homebrew clang-format version 22.1.0'\nexit 1\n")
        r = lint(source, newer)
        said = [line for line in r.stderr.splitlines() if line.startswith("lint: skipped")]
        if r.returncode != 0 or len(said) != 1 or "22" not in said[0]:
            problems.append(f"clang-format 22 alone: status {r.returncode}, not one line saying it was skipped:\n"
                            f"{r.stderr}")
        if lint(source, newer, "--all-formatters").returncode == 0:
            problems.append("--all-formatters passes without clang-format 14 and 19")
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
