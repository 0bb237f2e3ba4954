#!/usr/bin/env python3
"""Configures the tree as a Mac build (apple_toolchain.cmake, nothing is
compiled) and checks what CMake generates there against what this build
checks: the bundle's Info.plist is the one rendered here, byte for byte; the
build rules put the executable and the icon where the bundle layout has
them, and read nothing of what stands in for the SDK here; the program
links nothing from outside the system but what the build itself makes, the
third-party libraries among it built from their checked sources for macOS
11 on arm64; the assembled bundle is signed ad hoc and verified, and so is
the installed one; CPack makes a disk image of what the install rules
install; and the framework's installed package names the AppKit backend and
the archives built here, under its own prefix, and nothing of the build.

  check_apple_configure.py CMAKE SOURCE_DIR RENDERED_INFO_PLIST
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

BUNDLE = "Ferroglen OS.app"
EXECUTABLE = f"app/{BUNDLE}/Contents/MacOS/Ferroglen OS"
# What the program may link by name: macOS's own libraries.
SYSTEM_LIBRARIES = {"-lc++", "-lc", "-lSystem", "-lobjc", "-lm", "-lpthread", "-ldl"}
SHA256 = re.compile(r'STREQUAL "[0-9a-f]{64}"')


def ninja_edge(rules, output):
    """The build statement that makes output, with its variables."""
    escaped = re.escape(output.replace(" ", "$ "))
    m = re.search(r"^build " + escaped + r"(?: |:).*\n(?:  .*\n)*", rules, re.M)
    return m.group(0) if m else None


def link_problems(build, rules):
    edge = ninja_edge(rules, EXECUTABLE)
    if not edge:
        return [f"no build rule links {EXECUTABLE}"]
    problems = []
    words = []
    for var in ("LINK_LIBRARIES", "LINK_PATH", "LINK_FLAGS"):
        m = re.search(r"^  " + var + r" = (.*)$", edge, re.M)
        if m:
            words += shlex.split(m.group(1).replace("$ ", "\\ "))
    for i, word in enumerate(words):
        if word == "-framework" or (i and words[i - 1] == "-framework"):
            continue  # the SDK's
        if word.startswith(("-L", "-F")) or (word.startswith("-l") and word not in SYSTEM_LIBRARIES):
            problems.append(f"the program links {word}, from outside the system")
        elif word.startswith("-"):
            continue
        elif os.path.isabs(word) and not os.path.realpath(word).startswith(os.path.realpath(build) + os.sep):
            problems.append(f"the program links {word}, from outside the build")
        elif not os.path.isabs(word) and word.endswith((".dylib", ".so", ".tbd")):
            problems.append(f"the program links {word}, a library loaded at run time")
    archives = [w for w in words if "third_party/" in w]
    if not any(a.endswith("libpcre2-8.a") for a in archives):
        problems.append(f"the program does not link PCRE2's archive built here: {words}")
    return problems


def third_party_problems(build):
    """Each third-party library is downloaded over TLS with its SHA-256
    checked and built static for macOS 11 on arm64."""
    problems = []
    root = os.path.join(build, "third_party")
    names = sorted(n for n in os.listdir(root) if n != "downloads") if os.path.isdir(root) else []
    for wanted in ("pcre2", "simdjson", "rapidjson"):
        if wanted not in names:
            problems.append(f"no third-party build of {wanted}")
    for name in names:
        stamp = os.path.join(root, name, "src", f"{name}_external-stamp")
        with open(os.path.join(stamp, f"download-{name}_external.cmake")) as f:
            download = f.read()
        if 'file("SHA256"' not in download or not SHA256.search(download):
            problems.append(f"{name}: its download's SHA-256 is not checked")
        if not re.search(r"foreach\(url https://", download) or "set(CMAKE_TLS_VERIFY ON)" not in download:
            problems.append(f"{name}: not downloaded over verified TLS")
        cache = os.path.join(root, name, "tmp", f"{name}_external-cache-Release.cmake")
        if not os.path.exists(cache):
            continue  # headers only, nothing built
        with open(cache) as f:
            settings = dict(re.findall(r'^set\((\S+) "([^"]*)"', f.read(), re.M))
        for var, want in (("CMAKE_OSX_DEPLOYMENT_TARGET", "11.0"), ("CMAKE_OSX_ARCHITECTURES", "arm64"),
                          ("BUILD_SHARED_LIBS", "OFF"), ("CMAKE_BUILD_TYPE", "Release")):
            if settings.get(var) != want:
                problems.append(f"{name} is built with {var}={settings.get(var)!r}, not {want!r}")
    return problems


def signing_problems(build, rules):
    bundle = os.path.join(build, "app", BUNDLE)
    problems = []
    sign = f'/usr/bin/codesign --force --deep --sign - "{bundle}" && /usr/bin/codesign --verify --strict --deep "{bundle}"'
    edges = [e for e in re.findall(r"^build .*\n(?:  .*\n)*", rules, re.M) if sign in e]
    if len(edges) != 1:
        problems.append(f"no one build rule signs the assembled bundle ad hoc and verifies it ({len(edges)})")
    else:
        inputs = edges[0].split("\n", 1)[0].split("||")[0].replace("$ ", " ")
        for needed in (EXECUTABLE, "app/packaging/Info.plist.in", "app/icons/icon.icns"):
            if needed not in inputs:
                problems.append(f"the bundle is not signed again when {needed} changes")
        output = edges[0].split(":", 1)[0].split()[1]
        default = re.search(r"^build all: phony (.*)$", rules, re.M)
        if not default or not re.search(r"(^| )(" + re.escape(output) + r"|ferroglen_bundle_signature)( |$)",
                                        default.group(1)):
            problems.append("the default build does not sign the bundle")
    with open(os.path.join(build, "cmake_install.cmake")) as f:
        install = f.read()
    blocks = re.findall(r'^if\(CMAKE_INSTALL_COMPONENT STREQUAL "ferroglen" OR NOT CMAKE_INSTALL_COMPONENT\)\n'
                        r"(.*?)^endif\(\)", install, re.M | re.S)
    text = "\n".join(blocks)
    copy = text.find(f'TYPE DIRECTORY FILES "{bundle}"')
    installed = f'set(bundle "$ENV{{DESTDIR}}${{CMAKE_INSTALL_PREFIX}}/{BUNDLE}")'
    signed = text.find('/usr/bin/codesign --force --deep --sign - "${bundle}"')
    verified = text.find('/usr/bin/codesign --verify --strict --deep "${bundle}"')
    if copy < 0:
        problems.append("the install rules do not install the bundle")
    elif not (copy < text.find(installed) < signed < verified):
        problems.append("the installed bundle is not signed ad hoc and verified after it is copied:\n" + text)
    return problems


def package_problems(build, source):
    """The framework's CMake package as a Mac install would lay it out: the
    backend with the system's frameworks, the third-party archives in its own
    lib/webshell, nothing to find through pkg-config, no path of the build."""
    export = os.path.join(build, "webshell", "CMakeFiles", "Export")
    found = [os.path.join(d, f) for d, _, fs in os.walk(export) for f in fs if f == "webshellTargets.cmake"]
    if len(found) != 1:
        return [f"no single exported webshellTargets.cmake under {export}"]
    with open(found[0]) as f:
        targets = f.read()
    problems = []
    for tree in (build, source):
        if tree in targets:
            problems.append(f"the installed targets name {tree}")
    for needed in ('add_library(webshell::webshell INTERFACE IMPORTED)', '"webshell::cocoa;webshell::core"',
                   "add_library(webshell::shell STATIC IMPORTED)", "-framework AppKit;-framework WebKit",
                   "${_IMPORT_PREFIX}/lib/webshell/libpcre2-8.a", "${_IMPORT_PREFIX}/lib/webshell/libsimdjson.a"):
        if needed not in targets:
            problems.append(f"the installed targets lack {needed}")
    with open(os.path.join(build, "webshell-package", "webshellConfig.cmake")) as f:
        if 'set(_webshell_modules "")' not in f.read():
            problems.append("the installed config looks for pkg-config modules on a Mac")
    with open(os.path.join(build, "webshell", "cmake_install.cmake")) as f:
        install = f.read()
    for archive in ("pcre2/install/lib/libpcre2-8.a", "simdjson/install/lib/libsimdjson.a"):
        if not re.search(r'DESTINATION "\$\{CMAKE_INSTALL_PREFIX\}/lib/webshell"[^)]*' + re.escape(archive), install):
            problems.append(f"the install rules do not put {archive} in lib/webshell")
    return problems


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
            raw = f.read()
        rules = raw.replace("$ ", " ")
        for part in ("MacOS/Ferroglen OS", "Resources/icon.icns"):
            if f"app/{BUNDLE}/Contents/{part}" not in rules:
                problems.append(f"no build rule makes {BUNDLE}/Contents/{part}")
        for needed in ("-framework AppKit", "-framework WebKit", "libwebshell_cocoa.a"):
            if needed not in rules:
                problems.append(f"the program does not link {needed}")
        problems += link_problems(build, raw)
        problems += third_party_problems(build)
        problems += signing_problems(build, raw)
        problems += package_problems(build, source)
        # What stands in for the SDK off a Mac has no place in a Mac build.
        stand_ins = os.path.join(source, "tests", "cocoa", "stand_ins")
        if stand_ins in rules:
            problems.append(f"the Mac build reads {stand_ins}")
        with open(os.path.join(build, "CPackConfig.cmake")) as f:
            cpack = f.read()
        if 'set(CPACK_GENERATOR "DragNDrop")' not in cpack:
            problems.append("CPack makes no disk image")
        if "CPACK_PACKAGING_INSTALL_PREFIX" in cpack:
            problems.append("the disk image would put the bundle under a prefix")
        if f'set(CPACK_INSTALL_CMAKE_PROJECTS "{build};ferroglen_os;ferroglen;/")' not in cpack:
            problems.append("the disk image does not hold what the install rules of the component ferroglen install")
    if problems:
        sys.exit("FAIL:\n  " + "\n  ".join(problems))
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
