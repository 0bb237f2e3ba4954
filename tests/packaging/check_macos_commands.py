#!/usr/bin/env python3
"""The two commands' macOS path, as far as a machine without macOS can
follow it:

  check_macos_commands.py install-deps SOURCE_DIR
      the macOS path of scripts/install-deps, as a dry run: it prints the
      commands it would run and changes nothing; with stand-ins of the Mac's
      sw_vers, xcode-select and xcrun, it stops below macOS 14 and before a
      compiler that does not run (Xcode's licence), each with one line;
  check_macos_commands.py make SOURCE_DIR
      the Makefile's Darwin branch (make -n): make run checks the Mac, builds
      the bundle with the macos preset and Homebrew's bin/ on PATH, checks
      its signature and starts it from app/ as on Linux; make test runs the
      lint with llvm@19, the unit and end-to-end suites and says what it
      skipped;
  check_macos_commands.py configure CMAKE SOURCE_DIR GTEST_CONFIG_DIR
      a Mac configure with the tests (apple_toolchain.cmake, nothing is
      compiled) registers the bridge's report tests and the AppKit run tests
      against the AppKit backend, which leave out what AppKit writes on its
      own from the one list of it, and the check of the bundle's signature;
      and none of the GTK suites, nor the soak tests, which read /proc.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FORMULAE = ["cmake", "ninja", "pkgconf", "nlohmann-json", "libpng", "googletest", "python", "node"]
# Stand-ins for the Mac's own tools: (name, standard output, standard error, status).
CLT_INSTALLED = [("xcode-select", "/Library/Developer/CommandLineTools", "", 0),
                 ("xcrun", "Apple clang version 17.0.0 (clang-1700.0.13.3)", "", 0)]
LICENCE_PENDING = [("xcode-select", "/Applications/Xcode.app/Contents/Developer", "", 0),
                   ("xcrun", "", "You have not agreed to the Xcode license agreements. Please run 'sudo xcodebuild "
                    "-license' from within a Terminal window to review and agree to the Xcode license agreements.",
                    69)]
BRIDGE_CASES = [
    "refusals_have_the_exact_texts_and_the_title_stays",
    "a_wrong_key_gets_no_answer_and_one_stderr_line_each",
    "links_with_a_blank_target_open_nothing_others_are_left_alone",
    "granted_scopes_run_what_they_name_spawned_lines_arrive_in_order_and_events_round_trip",
    "a_remote_loopback_page_is_refused_application_commands",
    "a_page_is_judged_by_its_own_address_while_a_navigation_is_pending",
    "messages_far_past_a_mebibyte_are_carried_whole_up_to_the_default_limit",
    "a_web_views_unanswered_messages_are_held_to_the_applications_budget",
]


def install_deps(source):
    problems = []
    venv = os.path.join(source, ".venv")
    had_venv = os.path.exists(venv)
    # Without Homebrew on PATH, whatever this machine has.
    path = os.pathsep.join(p for p in os.environ["PATH"].split(os.pathsep)
                           if not os.path.exists(os.path.join(p, "brew")))
    env = dict(os.environ, PATH=path)
    env.pop("INSTALL_DEPS_DRY_RUN", None)
    for argv, extra in ((["--dry-run", "--platform", "macos"], {}),
                        (["--platform=macos"], {"INSTALL_DEPS_DRY_RUN": "1"})):
        r = subprocess.run([os.path.join(source, "scripts", "install-deps"), *argv], env=dict(env, **extra),
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            problems.append(f"{argv} {extra}: status {r.returncode}: {r.stderr.strip()}")
            continue
        commands = []
        for line in r.stdout.splitlines():
            if not line.startswith("+ "):
                problems.append(f"not a command: {line!r}")
                continue
            commands.append(shlex.split(line[2:]))
        brew = [c for c in commands if len(c) > 1 and c[0].endswith("/brew") and c[1] == "install"]
        if not brew or set(FORMULAE) - set(brew[0]):
            problems.append(f"no brew install of {FORMULAE}: {commands}")
        if not any(c[1:3] == ["-m", "venv"] and c[3] == venv for c in commands if len(c) > 3):
            problems.append(f"no virtual environment made at .venv: {commands}")
        pip = [c for c in commands if c[0] == os.path.join(venv, "bin", "python3") and "pip" in c]
        if not pip or not any(a.startswith("uvicorn") for a in pip[0]):
            problems.append(f"no uvicorn installed into .venv: {commands}")
    if not had_venv and os.path.exists(venv):
        problems.append("the dry run made .venv")
    if not any(line == "install-deps: no sw_vers here; a real run stops below macOS 14"
               for line in r.stderr.splitlines()):
        problems.append(f"the dry run does not say that a real run checks the macOS version:\n{r.stderr}")
    problems += mac_checks(source, env)
    return problems


def mac_checks(source, env):
    """The version check and the compiler's check, against stand-ins of
    sw_vers, xcode-select and xcrun: where each stops, with the one line
    that says why, and where the path goes on."""
    problems = []
    cases = [
        # macOS, tools, status, what standard error says, whether the tools' installer starts
        ("13.6.1", CLT_INSTALLED, 1, "building needs macOS 14 or later (this Mac has 13.6.1); the application it "
         "builds runs on macOS 11 or later", False),
        ("11.7", [], 1, "building needs macOS 14 or later (this Mac has 11.7)", False),
        ("14.7.1", LICENCE_PENDING, 1, "accept Xcode's licence first: sudo xcodebuild -license", False),
        ("15.2", [], 0, "", True),
        ("26.0", CLT_INSTALLED, 0, "", False),
    ]
    for version, tools, status, said, installer in cases:
        with tempfile.TemporaryDirectory() as fakes:
            for name, out, err, code in [("sw_vers", version, "", 0), *tools]:
                with open(os.path.join(fakes, name), "w") as f:
                    f.write(f"#!/bin/sh\nprintf '%s\\n' {shlex.quote(out)}\n"
                            f"[ -z {shlex.quote(err)} ] || printf '%s\\n' {shlex.quote(err)} >&2\nexit {code}\n")
                os.chmod(os.path.join(fakes, name), 0o755)
            r = subprocess.run([os.path.join(source, "scripts", "install-deps"), "--dry-run", "--platform", "macos"],
                               env=dict(env, PATH=fakes + os.pathsep + env["PATH"]), capture_output=True, text=True,
                               timeout=120)
        lines = [line for line in r.stderr.splitlines() if line.startswith("install-deps: ")]
        where = f"macOS {version}, {[t[0] for t in tools]}"
        if r.returncode != status:
            problems.append(f"{where}: status {r.returncode}, not {status}:\n{r.stderr}")
        if status and (len(lines) != 1 or said not in lines[0] or r.stdout):
            problems.append(f"{where}: does not stop with one line saying {said!r}:\n{r.stdout}{r.stderr}")
        if not status and ("+ xcode-select --install" in r.stdout) != installer:
            problems.append(f"{where}: the tools' installer {'does not start' if installer else 'starts'}:\n"
                            f"{r.stdout}")
        if not status and "brew install" not in r.stdout:
            problems.append(f"{where}: the path stops before Homebrew:\n{r.stdout}{r.stderr}")
    return problems


def make_n(source, *args):
    r = subprocess.run(["make", "-n", "-C", source, "--no-print-directory", *args], capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        raise RuntimeError(f"make -n {args}: {r.stderr}")
    return r.stdout


def make(source):
    problems = []
    # Without Homebrew on PATH, as for a shell that did not read its shellenv.
    run = make_n(source, "HOST_OS=Darwin", "run")
    exe = "../build-macos/app/Ferroglen OS.app/Contents/MacOS/Ferroglen OS"
    brew_path = 'PATH="/opt/homebrew/bin:$PATH" '
    order = ["scripts/install-deps", brew_path + "cmake --preset macos", brew_path + "cmake --build build-macos",
             'codesign --verify --strict --deep "build-macos/app/Ferroglen OS.app"', "cd app && "]
    at = [run.find(step) for step in order]
    if -1 in at or at != sorted(at):
        problems.append(f"make run on macOS does not check the Mac, build with Homebrew on PATH, check the "
                        f"bundle's signature and start it from app/, in that order:\n{run}")
    for needed in (f'PATH="{source}/.venv/bin:{source}/pelmo/node_modules/.bin:$PATH"',
                   f'PYTHONPATH="{source}' + "${PYTHONPATH:+:$PYTHONPATH}\"", f'"{exe}"'):
        if needed not in run:
            problems.append(f"make run on macOS lacks {needed!r}:\n{run}")
    if "/usr/local/bin:$PATH\" cmake --build" not in make_n(source, "HOST_OS=Darwin", "HOMEBREW_PREFIX=/usr/local",
                                                           "build"):
        problems.append("make does not take Homebrew's prefix from HOMEBREW_PREFIX")

    test = make_n(source, "HOST_OS=Darwin", "test")
    for needed in ('PATH="/opt/homebrew/opt/llvm@19/bin:/opt/homebrew/opt/llvm@14/bin:/opt/homebrew/bin:$PATH" '
                   'scripts/lint build-macos',
                   brew_path + "ctest --test-dir build-macos -L 'unit|e2e'"):
        if needed not in test:
            problems.append(f"make test on macOS lacks {needed!r}:\n{test}")
    for line in test.splitlines():
        if re.match(r"(cmake|ctest) ", line):
            problems.append(f"make test on macOS runs {line!r} without Homebrew on PATH")
    skipped = [line for line in test.splitlines() if "skipped on macOS" in line]
    if len(skipped) != 1:
        problems.append(f"make test on macOS does not say once what it skips:\n{test}")
    for linux_only in ("build-asan", "build-tsan", "build-fuzz", "xvfb"):
        if linux_only in test:
            problems.append(f"make test on macOS runs {linux_only}")

    # The Linux branch is still the one taken here.
    linux = make_n(source, "run")
    if "../build/app/ferroglen-os" not in linux or "scripts/run-path" not in linux:
        problems.append(f"make run on Linux changed:\n{linux}")
    return problems


def configure(cmake, source, gtest_dir):
    problems = []
    with tempfile.TemporaryDirectory() as build:
        # The host's GoogleTest stands in for Homebrew's: only its targets matter.
        r = subprocess.run([cmake, "-S", source, "-B", build, "-G", "Ninja",
                            "--toolchain", os.path.join(HERE, "apple_toolchain.cmake"),
                            "-DCMAKE_BUILD_TYPE=Release", "-DGTest_DIR=" + gtest_dir],
                           capture_output=True, text=True, timeout=240)
        if r.returncode != 0:
            return ["the Mac configure failed:\n" + r.stdout + r.stderr]
        listed = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", "e2e"], capture_output=True, text=True,
                                timeout=60).stdout
        names = set(re.findall(r"Test +#\d+: (\S+)", listed))
        expected = {f"e2e.bridge.{c}" for c in BRIDGE_CASES} | {
            "cocoa.appkit.checks_then_quit_through_the_menu", "cocoa.appkit.closing_the_last_window_ends_with_zero",
            "cocoa.appkit.failing_posted_work_ends_with_101"}
        if names != expected:
            problems.append(f"the Mac's end-to-end tests are {sorted(names)}, not {sorted(expected)}")
        unit = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", "unit"], capture_output=True, text=True,
                              timeout=60).stdout
        if "macos.bundle.signed_whole_as_built_and_as_installed" not in unit:
            problems.append("a Mac's unit tests do not check the bundle's signature")
        with open(os.path.join(build, "build.ninja")) as f:
            rules = f.read()
        # The soak tests read /proc (their tests are found once they are built).
        if re.search(r"^build tests/soak/", rules, re.M):
            problems.append("a Mac build builds the soak tests")
        # What AppKit writes on its own is left out from one list.
        shown = subprocess.run(["ctest", "--test-dir", build, "-N", "-V", "-R", r"^cocoa\.appkit\."],
                               capture_output=True, text=True, timeout=60).stdout
        commands = [line for line in shown.splitlines() if "Test command:" in line]
        noise = os.path.join(source, "tests", "cocoa", "toolkit_stderr.txt")
        if len(commands) != 3 or not all(f'--noise-from" "{noise}" "macos"' in c for c in commands):
            problems.append(f"the AppKit run tests do not leave out {noise}'s macos lines:\n" + "\n".join(commands))
        for target in ("tests/macos/bridge_harness", "tests/macos/cocoa_appkit_run_test"):
            link = re.search(r"^build " + re.escape(target) + r":.*?\n(?:  .*\n)*", rules, re.M)
            if not link or "libwebshell_cocoa.a" not in link.group(0):
                problems.append(f"{target} does not link the AppKit backend")
    return problems


def main(argv):
    what = argv[1]
    if what == "install-deps":
        problems = install_deps(argv[2])
    elif what == "make":
        problems = make(argv[2])
    elif what == "configure":
        problems = configure(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
