#!/usr/bin/env python3
"""The desktop entry and the AppStream metainfo pass their validators and
name each other, the icon and the version consistently.

  check_desktop_files.py DESKTOP_FILE METAINFO_FILE
"""
import configparser
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

ID = "com.ferroglen.os"


def fail(msg):
    sys.exit(f"FAIL: {msg}")


def main(desktop, metainfo):
    # desktop-file-validate exits 0 on warnings; any output at all is a finding.
    r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    if r.returncode or r.stdout.strip() or r.stderr.strip():
        fail(f"desktop-file-validate:\n{r.stdout}{r.stderr}")
    r = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color", metainfo],
                       capture_output=True, text=True)
    if r.returncode:
        fail(f"appstreamcli validate:\n{r.stdout}{r.stderr}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    e = entry["Desktop Entry"]
    expect = {"Name": "Ferroglen OS", "Exec": "ferroglen-os", "Icon": ID,
              "StartupWMClass": ID, "Type": "Application", "Terminal": "false"}
    for key, value in expect.items():
        if e.get(key) != value:
            fail(f"desktop entry {key}={e.get(key)!r}, want {value!r}")
    if os.path.basename(desktop) != f"{ID}.desktop":
        fail(f"desktop entry is named {os.path.basename(desktop)}")

    root = ET.parse(metainfo).getroot()
    checks = {
        "component type": (root.get("type"), "desktop-application"),
        "id": (root.findtext("id"), ID),
        "name": (root.findtext("name"), "Ferroglen OS"),
        "launchable": (root.findtext("launchable[@type='desktop-id']"), f"{ID}.desktop"),
        "binary": (root.findtext("provides/binary"), "ferroglen-os"),
        "release": ([r.get("version") for r in root.findall("releases/release")], ["0.1.0"]),
    }
    for what, (got, want) in checks.items():
        if got != want:
            fail(f"metainfo {what} is {got!r}, want {want!r}")
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:3])
