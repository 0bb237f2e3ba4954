#!/usr/bin/env python3
"""Builds the .deb with CPack, unpacks it into a scratch root and checks what
lands where; then starts the unpacked executable on the current display and
checks that its window has the title and the WM_CLASS its desktop entry
promises.

  deb_test.py CPACK_CONFIG ICONS_DIR    (needs DISPLAY; run under xvfb-run-wm)
"""
import configparser
import glob
import os
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ID = "com.ferroglen.os"
EXPECTED_FILES = {
    "usr/bin/ferroglen-os",
    f"usr/share/applications/{ID}.desktop",
    f"usr/share/metainfo/{ID}.metainfo.xml",
    f"usr/share/icons/hicolor/32x32/apps/{ID}.png",
    f"usr/share/icons/hicolor/128x128/apps/{ID}.png",
    f"usr/share/icons/hicolor/256x256/apps/{ID}.png",
}
ICON_SOURCES = {"32x32": "32x32.png", "128x128": "128x128.png", "256x256": "128x128@2x.png"}

failures = []


def check(cond, msg):
    if not cond:
        failures.append(msg)
    return cond


def run(*argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


def build_deb(cpack_config, out):
    run("cpack", "--config", cpack_config, "-B", out)
    debs = glob.glob(os.path.join(out, "*.deb"))
    if len(debs) != 1:
        sys.exit(f"FAIL: cpack made {debs}")
    return debs[0]


def check_control(deb):
    field = lambda name: run("dpkg-deb", "--field", deb, name).strip()
    check(os.path.basename(deb) == f"ferroglen-os_0.1.0_{run('dpkg', '--print-architecture').strip()}.deb",
          f"package file name {os.path.basename(deb)}")
    check(field("Package") == "ferroglen-os", f"Package: {field('Package')}")
    check(field("Version") == "0.1.0", f"Version: {field('Version')}")
    depends = [d.split()[0] for d in field("Depends").replace("|", ",").split(",") if d.strip()]
    for lib in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libglib2.0-0"):
        check(lib in depends, f"Depends lacks {lib}: {field('Depends')}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


def check_tree(root, icons_dir):
    found = set()
    for dirpath, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(dirpath, name), root))
    check(found == EXPECTED_FILES,
          f"files: missing {sorted(EXPECTED_FILES - found)}, unexpected {sorted(found - EXPECTED_FILES)}")

    exe = os.path.join(root, "usr/bin/ferroglen-os")
    if check(os.path.isfile(exe), "no executable"):
        check(os.stat(exe).st_mode & stat.S_IXOTH, "executable is not executable by all")
        with open(exe, "rb") as f:
            check(f.read(4) == b"\x7fELF", "executable is not an ELF file")

    for size, source in ICON_SOURCES.items():
        icon = os.path.join(root, f"usr/share/icons/hicolor/{size}/apps/{ID}.png")
        if not os.path.isfile(icon):
            continue
        w, h = map(int, size.split("x"))
        check(png_size(icon) == (w, h), f"{size} icon is {png_size(icon)}")
        with open(icon, "rb") as a, open(os.path.join(icons_dir, source), "rb") as b:
            check(a.read() == b.read(), f"{size} icon differs from icons/{source}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(root, f"usr/share/applications/{ID}.desktop"), encoding="utf-8")
    e = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    check(e.get("Name") == "Ferroglen OS", f"desktop Name {e.get('Name')!r}")
    check(os.path.join("usr/bin", e.get("Exec", "?").split()[0]) in found, f"Exec {e.get('Exec')!r} is not installed")
    check(all(f"usr/share/icons/hicolor/{size}/apps/{e.get('Icon')}.png" in found for size in ICON_SOURCES),
          f"Icon {e.get('Icon')!r} is not installed in every size")

    meta = ET.parse(os.path.join(root, f"usr/share/metainfo/{ID}.metainfo.xml")).getroot()
    check([r.get("version") for r in meta.findall("releases/release")] == ["0.1.0"], "metainfo release")
    return e.get("StartupWMClass")


def window_of(pid, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    return None


def xprop(window, prop):
    out = run("xprop", "-id", window, prop).strip()
    return out.split(" = ", 1)[1] if " = " in out else None


def check_running(root, wm_class, scratch):
    # Stand-ins for the two services, so that nothing real starts.
    fake = os.path.join(scratch, "fake-bin")
    os.makedirs(fake)
    for tool in ("python3", "bun"):
        path = os.path.join(fake, tool)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(path, 0o755)
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"], HOME=home,
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    proc = subprocess.Popen([os.path.join(root, "usr/bin/ferroglen-os")], env=env, cwd=home,
                            start_new_session=True, stderr=subprocess.PIPE)
    try:
        window = window_of(proc.pid)
        if not check(window, "the installed program shows no window"):
            return
        check(xprop(window, "WM_NAME") == '"Ferroglen OS"', f"WM_NAME {xprop(window, 'WM_NAME')}")
        check(xprop(window, "_NET_WM_NAME") == '"Ferroglen OS"', f"_NET_WM_NAME {xprop(window, '_NET_WM_NAME')}")
        # The desktop matches StartupWMClass against the class half of WM_CLASS.
        got = xprop(window, "WM_CLASS")
        check(got == f'"{ID}", "{wm_class}"', f"WM_CLASS {got}, desktop entry says {wm_class!r}")
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        err = proc.stderr.read().decode(errors="replace")
        if failures and err:
            print(f"program's stderr:\n{err}", file=sys.stderr)


def main(cpack_config, icons_dir):
    if not os.environ.get("DISPLAY"):
        sys.exit("FAIL: needs a display (run under xvfb-run-wm)")
    with tempfile.TemporaryDirectory(prefix="ferroglen-deb-") as scratch:
        deb = build_deb(cpack_config, os.path.join(scratch, "pkg"))
        check_control(deb)
        root = os.path.join(scratch, "root")
        run("dpkg", "-x", deb, root)
        wm_class = check_tree(root, icons_dir)
        if check(wm_class, "desktop entry has no StartupWMClass"):
            check_running(root, wm_class, scratch)
    if failures:
        sys.exit("FAIL:\n  " + "\n  ".join(failures))
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:3])
