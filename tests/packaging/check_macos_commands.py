#!/usr/bin/env python3
"""The two commands' macOS path, as far as a machine without macOS can
follow it:

  check_macos_commands.py install-deps SOURCE_DIR
      the macOS path of scripts/install-deps, as a dry run: it prints the
      commands it would run and changes nothing;
  check_macos_commands.py make SOURCE_DIR
      the Makefile's Darwin branch (make -n): make run builds the bundle with
      the macos preset and starts it from app/ as on Linux; make test runs
      the lint, the unit and end-to-end suites and says what it skipped;
  check_macos_commands.py configure CMAKE SOURCE_DIR GTEST_CONFIG_DIR
      a Mac configure with the tests (apple_toolchain.cmake, nothing is
      compiled) registers the bridge's report tests and the AppKit run tests
      against the AppKit backend, and none of the GTK suites.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FORMULAE = ["cmake", "ninja", "pkgconf", "pcre2", "nlohmann-json", "simdjson", "rapidjson", "libpng", "googletest",
            "python", "node"]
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
    return problems


def make_n(source, *args):
    r = subprocess.run(["make", "-n", "-C", source, "--no-print-directory", *args], capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        raise RuntimeError(f"make -n {args}: {r.stderr}")
    return r.stdout


def make(source):
    problems = []
    run = make_n(source, "HOST_OS=Darwin", "run")
    exe = "../build-macos/app/Ferroglen OS.app/Contents/MacOS/Ferroglen OS"
    for needed in ("scripts/install-deps", "cmake --preset macos", "cmake --build build-macos",
                   f'PATH="{source}/.venv/bin:{source}/pelmo/node_modules/.bin:$PATH"',
                   f'PYTHONPATH="{source}' + "${PYTHONPATH:+:$PYTHONPATH}\"", f'"{exe}"'):
        if needed not in run:
            problems.append(f"make run on macOS lacks {needed!r}:\n{run}")
    if not re.search(r"^cd app && ", run, re.M):
        problems.append("make run on macOS does not start from app/")

    test = make_n(source, "HOST_OS=Darwin", "test")
    for needed in ("scripts/lint build-macos", "ctest --test-dir build-macos -L 'unit|e2e'"):
        if needed not in test:
            problems.append(f"make test on macOS lacks {needed!r}:\n{test}")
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
        with open(os.path.join(build, "build.ninja")) as f:
            rules = f.read()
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
