#!/usr/bin/python3
"""Two builds of the Windows setup programs from one source tree, in folders of different
names and at different times, give the same bytes, and no program carries a link time.

    reproducible_build.py WORK CMAKE SOURCE PAYLOAD_TOOL TEST_PAYLOAD_TOOL
"""

import os
import shutil
import struct
import subprocess
import sys
import time


def pe_timestamp(path):
    with open(path, "rb") as f:
        head = f.read(4096)
    offset = struct.unpack_from("<I", head, 0x3C)[0]
    if head[offset:offset + 4] != b"PE\0\0":
        raise SystemExit(f"FAILED: {path} is not a PE file")
    return struct.unpack_from("<I", head, offset + 8)[0]


def build(cmake, source, folder, payload_tool, test_payload_tool):
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([cmake, "-S", os.path.join(source, "setup", "windows"), "-B", folder, "-G", "Ninja",
                    f"-DCMAKE_TOOLCHAIN_FILE={source}/cmake/mingw-w64.cmake", "-DCMAKE_BUILD_TYPE=Release",
                    f"-DVELMORA_SOURCE_DIR={source}", f"-DVELMORA_PAYLOAD_TOOL={payload_tool}",
                    f"-DVELMORA_TEST_PAYLOAD_TOOL={test_payload_tool}", "-DVELMORA_SETUP_TEST_TOOLS=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([cmake, "--build", folder, "-j4"], check=True, stdout=subprocess.DEVNULL)
    programs = {}
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".exe") and "CMakeFiles" not in root:
                path = os.path.join(root, name)
                programs[os.path.relpath(path, folder)] = path
    return programs


def main():
    work, cmake, source, payload_tool, test_payload_tool = sys.argv[1:]
    first = build(cmake, source, os.path.join(work, "first"), payload_tool, test_payload_tool)
    time.sleep(1.1)  # a link time, were one stored, would differ
    second = build(cmake, source, os.path.join(work, "second-build"), payload_tool, test_payload_tool)
    failures = []
    if set(first) != set(second) or not any(name.endswith("Velmora-Setup-1.0.exe") for name in first):
        failures.append(f"the builds made different programs: {sorted(first)} and {sorted(second)}")
    for name in sorted(set(first) & set(second)):
        with open(first[name], "rb") as a, open(second[name], "rb") as b:
            one, two = a.read(), b.read()
        if one != two:
            differing = sum(x != y for x, y in zip(one, two)) + abs(len(one) - len(two))
            failures.append(f"{name} differs in {differing} of {len(one)} bytes")
        stamp = pe_timestamp(first[name])
        if stamp != 0:
            failures.append(f"{name} carries the link time {stamp}")
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    print(f"{len(first)} programs are the same in both builds: {', '.join(sorted(first))}")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
