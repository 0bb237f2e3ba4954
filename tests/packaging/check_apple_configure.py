#!/usr/bin/env python3
"""Configures the tree as a Mac build (apple_toolchain.cmake, nothing is
compiled) and checks what CMake generates there against what this build
checks: the bundle's Info.plist is the one rendered here, byte for byte; the
build rules put the executable and the icon where the bundle layout has
them, and read nothing of what stands in for the SDK here; the install rule
installs the bundle; and CPack makes a disk image.

  check_apple_configure.py CMAKE SOURCE_DIR RENDERED_INFO_PLIST
"""
import os
import subprocess
import sys
import tempfile

BUNDLE = "Ferroglen OS.app"


def main(cmake, source, rendered):
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as build:
        configure = subprocess.run(
            [cmake, "-S", source, "-B", build, "-G", "Ninja",
             "--toolchain", os.path.join(here, "apple_toolchain.cmake"),
             "-DCMAKE_BUILD_TYPE=Release", "-DWEBSHELL_BUILD_TESTS=OFF"],
            capture_output=True, text=True)
        if configure.returncode != 0:
            sys.exit("FAIL: the Mac configure failed:\n" + configure.stdout + configure.stderr)
        problems = []
        generated = os.path.join(build, "app", BUNDLE, "Contents", "Info.plist")
        with open(generated, "rb") as a, open(rendered, "rb") as b:
            if a.read() != b.read():
                problems.append(f"CMake's Info.plist for the bundle differs from {rendered}")
        with open(os.path.join(build, "build.ninja")) as f:
            rules = f.read().replace("$ ", " ")
        for part in ("MacOS/Ferroglen OS", "Resources/icon.icns"):
            if f"app/{BUNDLE}/Contents/{part}" not in rules:
                problems.append(f"no build rule makes {BUNDLE}/Contents/{part}")
        for needed in ("-framework AppKit", "-framework WebKit", "libwebshell_cocoa.a"):
            if needed not in rules:
                problems.append(f"the program does not link {needed}")
        # What stands in for the SDK off a Mac has no place in a Mac build.
        stand_ins = os.path.join(source, "tests", "cocoa", "stand_ins")
        if stand_ins in rules:
            problems.append(f"the Mac build reads {stand_ins}")
        with open(os.path.join(build, "cmake_install.cmake")) as f:
            if BUNDLE not in f.read():
                problems.append("the install rules do not install the bundle")
        with open(os.path.join(build, "CPackConfig.cmake")) as f:
            cpack = f.read()
        if 'set(CPACK_GENERATOR "DragNDrop")' not in cpack:
            problems.append("CPack makes no disk image")
        if "CPACK_PACKAGING_INSTALL_PREFIX" in cpack:
            problems.append("the disk image would put the bundle under a prefix")
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
