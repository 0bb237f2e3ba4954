#!/usr/bin/env python3
"""Checks that each object is a Mach-O object for arm64 built for macOS with
the given minimum version: what an Apple silicon Mac on that version loads."""

import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
CPU_TYPE_ARM64 = 0x0100000C
MH_OBJECT = 0x1
LC_BUILD_VERSION = 0x32
LC_VERSION_MIN_MACOSX = 0x24
PLATFORM_MACOS = 1


def version(packed):
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}"


def check(path, minimum):
    with open(path, "rb") as f:
        data = f.read()
    magic, cputype, _sub, filetype, ncmds, _size, _flags, _res = struct.unpack_from("<8I", data, 0)
    if magic != MH_MAGIC_64:
        return f"{path}: not a 64-bit Mach-O file (magic {magic:#x})"
    if cputype != CPU_TYPE_ARM64:
        return f"{path}: CPU type {cputype:#x}, not arm64"
    if filetype != MH_OBJECT:
        return f"{path}: file type {filetype}, not an object"
    offset = 32
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<2I", data, offset)
        if cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<2I", data, offset + 8)
            if platform != PLATFORM_MACOS:
                return f"{path}: built for platform {platform}, not macOS"
            if version(minos) != minimum:
                return f"{path}: minimum macOS {version(minos)}, not {minimum}"
            return None
        if cmd == LC_VERSION_MIN_MACOSX:
            (minos,) = struct.unpack_from("<I", data, offset + 8)
            if version(minos) != minimum:
                return f"{path}: minimum macOS {version(minos)}, not {minimum}"
            return None
        offset += cmdsize
    return f"{path}: no build version load command"


def main():
    minimum, paths = sys.argv[1], sys.argv[2:]
    if not paths:
        print("check_macho: no objects given", file=sys.stderr)
        return 1
    problems = [p for p in (check(path, minimum) for path in paths) if p]
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"{len(paths)} objects: arm64, macOS {minimum}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
