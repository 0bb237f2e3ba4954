#!/usr/bin/env python3
"""The rendered Info.plist carries what macOS 11+ on arm64 needs of the
bundle, read back with a real property-list parser.

  check_info_plist.py INFO_PLIST ICON_ICNS
"""
import plistlib
import sys

EXPECTED = {
    "CFBundleIdentifier": "com.ferroglen.os",
    "CFBundleName": "Ferroglen OS",
    "CFBundleDisplayName": "Ferroglen OS",
    "CFBundleVersion": "0.1.0",
    "CFBundleShortVersionString": "0.1.0",
    "CFBundleExecutable": "Ferroglen OS",
    "CFBundleIconFile": "icon.icns",
    "CFBundlePackageType": "APPL",
    "CFBundleInfoDictionaryVersion": "6.0",
    "LSMinimumSystemVersion": "11.0",
    "LSArchitecturePriority": ["arm64"],
    "NSHighResolutionCapable": True,
    "NSPrincipalClass": "NSApplication",
    # Loopback in plain HTTP, and nothing else lifted.
    "NSAppTransportSecurity": {"NSAllowsLocalNetworking": True},
}


def main(plist_path, icns_path):
    with open(plist_path, "rb") as f:
        raw = f.read()
    if b"${" in raw or b"@" in raw:
        sys.exit(f"FAIL: unexpanded placeholder in {plist_path}")
    info = plistlib.loads(raw, fmt=plistlib.FMT_XML)
    bad = [f"{k}: {info.get(k)!r}, want {v!r}" for k, v in EXPECTED.items()
           if info.get(k) != v or type(info.get(k)) is not type(v)]
    if bad:
        sys.exit("FAIL:\n  " + "\n  ".join(bad))
    # The icon the plist names is the one the bundle copies into Resources.
    with open(icns_path, "rb") as f:
        if f.read(4) != b"icns":
            sys.exit(f"FAIL: {icns_path} is not an icns file")
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:3])
