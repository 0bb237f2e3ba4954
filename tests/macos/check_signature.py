#!/usr/bin/env python3
"""The bundle is signed ad hoc as a whole, its Info.plist bound and its
resources sealed, and verifies strictly: as the build leaves it, and as the
install rules leave it (which is what cpack puts in the disk image).

  check_signature.py CMAKE BUILD_DIR BUNDLE
"""
import os
import subprocess
import sys
import tempfile


def problems_of(bundle):
    verify = subprocess.run(["codesign", "--verify", "--strict", "--deep", "--verbose=2", bundle],
                            capture_output=True, text=True, timeout=120)
    if verify.returncode != 0:
        yield f"{bundle} does not verify: {verify.stderr.strip()}"
    shown = subprocess.run(["codesign", "--display", "--verbose=4", bundle], capture_output=True, text=True,
                           timeout=60)
    details = shown.stdout + shown.stderr
    for needed in ("Signature=adhoc", "Info.plist entries=", "Sealed Resources version=2"):
        if needed not in details:
            yield f"{bundle}: no {needed!r} in its signature:\n{details}"


def main(cmake, build, bundle):
    problems = list(problems_of(bundle))
    with tempfile.TemporaryDirectory() as prefix:
        r = subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "ferroglen"],
                           capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            problems.append(f"the install failed:\n{r.stdout}{r.stderr}")
        else:
            problems += problems_of(os.path.join(prefix, os.path.basename(bundle)))
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
