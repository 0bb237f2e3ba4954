#!/usr/bin/env python3
"""The lint gives one verdict whatever LLVM is installed: the tree is clean
under clang-format 14 and 19 each alone; a source that only one of them
accepts fails when both are there; and another version of clang-format or
clang-tidy is left out with one line, unless --all-versions asks for each.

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


def bin_dir(root, name, clang_format=None, script=None, plain=False):
    """A PATH of the lint's tools and one clang-format: a version's under its
    versioned name, as Debian installs it, or plain, as in a Homebrew keg; or
    a script as clang-format."""
    path = os.path.join(root, name)
    os.makedirs(path)
    for tool in TOOLS:
        os.symlink(shutil.which(tool), os.path.join(path, tool))
    target = os.path.join(path, "clang-format")
    if clang_format:
        os.symlink(clang_format, target if plain else f"{target}-{name}")
    if script:
        with open(target, "w") as f:
            f.write(script)
        os.chmod(target, 0o755)
    return path


def lint(source, path, *args, mode=("--format",)):
    return subprocess.run([os.path.join(source, "scripts", "lint"), *mode, *args],
                          env=dict(os.environ, PATH=path), capture_output=True, text=True, timeout=120)


def fake(version, tool):
    return f"#!/bin/sh\necho 'Homebrew {tool} version {version}.1.0'\nexit 1\n"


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
        # Homebrew's kegs, llvm@19's before llvm@14's, each with a plain clang-format.
        kegs = os.pathsep.join(bin_dir(root, f"keg{v}", clang_format=shutil.which(f"clang-format-{v}"), plain=True)
                               for v in reversed(VERSIONS))

        for v, path in alone.items():
            r = lint(source, path, "--all-versions")
            if r.returncode != 2:
                problems.append(f"with clang-format {v} alone --all-versions did not refuse: {r.returncode}")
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
            for name, path in (("both versions", both), ("both kegs", kegs)):
                if lint(source, path, fixture).returncode == 0:
                    problems.append(f"with {name} the lint passes {text.strip()!r}, which only {v} accepts")

        newer = bin_dir(root, "newer", script=fake(22, "clang-format"))
        r = lint(source, newer)
        said = [line for line in r.stderr.splitlines() if line.startswith("lint: skipped")]
        if r.returncode != 0 or len(said) != 1 or "22" not in said[0]:
            problems.append(f"clang-format 22 alone: status {r.returncode}, not one line saying it was skipped:\n"
                            f"{r.stderr}")
        if lint(source, newer, "--all-versions").returncode == 0:
            problems.append("--all-versions passes without clang-format 14 and 19")

        # Homebrew's llvm@19 on a Mac: its clang-tidy is left out, its
        # clang-format checks.
        build = os.path.join(root, "build")
        os.makedirs(build)
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            f.write("[]\n")
        tidy = os.path.join(alone["19"], "clang-tidy")
        with open(tidy, "w") as f:
            f.write(fake(19, "LLVM"))
        os.chmod(tidy, 0o755)
        r = lint(source, alone["19"], build, mode=())
        said = [line for line in r.stderr.splitlines() if line.startswith("lint: skipped")]
        if r.returncode != 0 or len(said) != 1 or "clang-tidy 19" not in said[0] or "lint: clean" not in r.stdout:
            problems.append(f"clang-tidy 19 alone: status {r.returncode}, not one line saying it was skipped:\n"
                            f"{r.stdout}{r.stderr}")
        if lint(source, alone["19"], "--all-versions", build, mode=()).returncode != 2:
            problems.append("--all-versions passes without clang-tidy 14")
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
