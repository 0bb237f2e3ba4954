#!/usr/bin/env python3
"""The macOS bundle as CMake lays it out from the names an Apple build uses,
checked the way macOS reads it: the folder's name, Info.plist at the top of
Contents, the executable it names under MacOS, the icon it names under
Resources, and an icon file that holds the sizes Finder and the Dock ask for.

  check_bundle_layout.py BUNDLE_DIR
"""
import os
import plistlib
import struct
import sys

BUNDLE = "Ferroglen OS.app"
# 128, 256, 512 and 1024 pixels (512 at 2x).
ICON_TYPES = {b"ic07", b"ic08", b"ic09", b"ic10"}


def icns_types(path):
    """The entry types of an icns file whose lengths add up, else a problem."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        return None, f"{path}: not a whole icns file"
    types, offset = set(), 8
    while offset < len(data):
        kind, length = data[offset:offset + 4], struct.unpack(">I", data[offset + 4:offset + 8])[0]
        if length < 8 or offset + length > len(data):
            return None, f"{path}: entry {kind!r} runs past the end"
        types.add(kind)
        offset += length
    return types, None


def problems(bundle):
    if os.path.basename(os.path.normpath(bundle)) != BUNDLE:
        yield f"the bundle is {os.path.basename(bundle)!r}, not {BUNDLE!r}"
    contents = os.path.join(bundle, "Contents")
    extra = set(os.listdir(contents)) - {"Info.plist", "MacOS", "Resources", "PkgInfo"}
    if extra:
        yield f"unexpected in Contents: {sorted(extra)}"
    with open(os.path.join(contents, "Info.plist"), "rb") as f:
        info = plistlib.load(f, fmt=plistlib.FMT_XML)
    if info.get("CFBundlePackageType") != "APPL":
        yield "not an application bundle"
    name = BUNDLE[: -len(".app")]
    if info.get("CFBundleName") != name:
        yield f"CFBundleName {info.get('CFBundleName')!r} is not the bundle's name {name!r}"
    executable = os.path.join(contents, "MacOS", info.get("CFBundleExecutable", ""))
    if not os.path.isfile(executable) or not os.access(executable, os.X_OK):
        yield f"CFBundleExecutable names no executable under MacOS: {info.get('CFBundleExecutable')!r}"
    if os.listdir(os.path.join(contents, "MacOS")) != [info.get("CFBundleExecutable")]:
        yield f"MacOS holds {os.listdir(os.path.join(contents, 'MacOS'))}, not just the executable"
    icon = os.path.join(contents, "Resources", info.get("CFBundleIconFile", ""))
    if not os.path.isfile(icon):
        yield f"CFBundleIconFile names no file under Resources: {info.get('CFBundleIconFile')!r}"
    else:
        types, problem = icns_types(icon)
        if problem:
            yield problem
        elif not ICON_TYPES <= types:
            yield f"the icon lacks {sorted(t.decode() for t in ICON_TYPES - types)}"


def main(bundle):
    found = list(problems(bundle))
    if found:
        sys.exit("FAIL:\n  " + "\n  ".join(found))
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
