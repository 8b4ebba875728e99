#!/usr/bin/python3
"""Peak memory of the real setup program under Wine, with a payload of a given size.

Links the setup program around a generated payload, runs it in a fresh Wine prefix, and
reports the peak resident size of its process beside that of the same program with the
small test payload (what Wine itself takes). Prints numbers; asserts nothing.
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time


def peak_kib(arguments, env):
    """Peak resident size of the process (wine execs into the Windows program itself)."""
    child = subprocess.Popen(arguments, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    return usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def main():
    parser = argparse.ArgumentParser()
    for option in ["bench", "windows-build", "manifest", "cxx", "windres", "wine", "wineserver"]:
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--megabytes", type=int, default=100)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmora-wine-peak-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", TMPDIR=work)
    try:
        payload = os.path.join(work, "payload.zip")
        subprocess.run([options.bench, "--write-payload", payload, str(options.megabytes)], check=True)
        with open(os.path.join(work, "bench.rc"), "w") as rc:
            rc.write(f'1 24 "{options.manifest}"\nPAYLOAD RCDATA "{payload}"\n')
        subprocess.run([options.windres, "-O", "coff", os.path.join(work, "bench.rc"),
                        os.path.join(work, "bench-rc.o")], check=True)
        program = os.path.join(work, "setup-bench.exe")
        build = options.windows_build
        subprocess.run([options.cxx, "-municode", "-static", "-static-libgcc", "-static-libstdc++", "-s",
                        "-o", program, os.path.join(work, "bench-rc.o"),
                        os.path.join(build, "libsetup_win32.a"), os.path.join(build, "libsetup_core.a"),
                        "-lz"], check=True)

        os.makedirs(env["WINEPREFIX"])
        subprocess.run([options.wine, "wineboot", "--init"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        small, small_status = peak_kib([options.wine, os.path.join(build, "bin", "velmora-setup-test.exe")], env)
        large, large_status = peak_kib([options.wine, program], env)
        size = os.path.getsize(payload) / 1048576
        print(f"setup program under Wine, exit {small_status}: peak {small / 1024:.1f} MiB "
              f"with the small test payload")
        print(f"setup program under Wine, exit {large_status}: peak {large / 1024:.1f} MiB "
              f"with a {size:.1f} MiB payload; above the small run {(large - small) / 1024:.1f} MiB "
              f"(limit payload + 16 MiB = {size + 16:.1f} MiB)")
    finally:
        # The server writes the registry as it ends; "-k" answers 1 once none is left.
        for _ in range(300):
            if subprocess.run([options.wineserver, "-k"], env=env, stderr=subprocess.DEVNULL).returncode:
                break
            time.sleep(0.1)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
