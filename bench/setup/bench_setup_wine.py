#!/usr/bin/python3
"""The whole setup program under Wine beside Debian's unzip and the core, in one run.

Links the shipped setup program (its own Win32 layer and core libraries, as the Windows build
made them) around a payload of the real one's size and shape, written by bench_setup_unpack,
and around a payload of one small file (what Wine's start-up, the PowerShell run and the
rest cost without unpacking). Then, in rounds of random order after one warm-up round:

    setup          the program under Wine, installing into the prefix's LOCALAPPDATA
    setup (other)  the same program linked from another build's libraries (--compare-build),
                   to put two versions side by side in one run
    setup, empty   the program with the one-file payload
    files alone    WineFiles.exe: the payload's folders and files created and written by the
                   plainest Windows loop, from one buffer, with no archive at all: what any
                   program pays under Wine for this tree
    unzip          Debian's unzip of the same archive into a folder on the same disk
    core           the setup core natively (bench_setup_unpack --unpack)

Every run starts with nothing installed and the page cache written back, and every setup run
is checked: exit status 0, the last message, and every file of the payload in place. Prints
medians, the programs' peak memory and the ratios within rounds; asserts nothing.
"""

import argparse
import glob
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile

LAST_LINE = "Velmora is installed. Starting it now."


def main():
    parser = argparse.ArgumentParser()
    for option in ["bench", "windows-build", "manifest", "cxx", "windres", "wine", "wineserver",
                   "files-source"]:
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--compare-build", help="another build folder with libsetup_*.a")
    parser.add_argument("--compare-link-options",
                        help="how to link that one, if not as this build links its programs")
    parser.add_argument("--megabytes", type=int, default=132)
    parser.add_argument("--files", type=int, default=2431)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmora-bench-wine-")
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               TMPDIR=os.path.join(work, "tmp"))
    os.makedirs(env["TMPDIR"])
    try:
        payload = os.path.join(work, "payload.zip")
        empty = os.path.join(work, "empty.zip")
        subprocess.run([options.bench, "--write-payload", payload, str(options.megabytes),
                        str(options.files)], check=True)
        subprocess.run([options.bench, "--write-payload", empty, "0", "1"], check=True)

        # Linked as the Windows build links the setup programs (both builds alike, so that
        # only their code differs).
        with open(os.path.join(options.windows_build, "setup-link-options.txt")) as f:
            link_options = f.read().split()

        def link(name, archive, build, options_=None):
            rc = os.path.join(work, name + ".rc")
            with open(rc, "w") as f:
                f.write(f'1 24 "{options.manifest}"\nPAYLOAD RCDATA "{archive}"\n')
            subprocess.run([options.windres, "-O", "coff", rc, rc + ".o"], check=True)
            program = os.path.join(work, name + ".exe")
            subprocess.run([options.cxx] + (options_ or link_options) + [
                "-o", program, rc + ".o", os.path.join(build, "libsetup_win32.a"),
                os.path.join(build, "libsetup_core.a"), "-lz"], check=True)
            return program

        programs = {"setup": link("setup", payload, options.windows_build),
                    "setup, empty": link("empty", empty, options.windows_build)}
        if options.compare_build:
            programs["setup (other)"] = link(
                "other", payload, options.compare_build,
                options.compare_link_options.split() if options.compare_link_options else None)

        files_program = os.path.join(work, "WineFiles.exe")
        subprocess.run([options.cxx, "-O2", "-municode", "-static", "-s", "-o", files_program,
                        options.files_source], check=True)
        files_list = os.path.join(work, "files.txt")
        with zipfile.ZipFile(payload) as archive, open(files_list, "w") as f:
            listed = set()
            for entry in archive.infolist():
                parts = entry.filename.rstrip("/").split("/")
                for depth in range(1, len(parts) + (1 if entry.is_dir() else 0)):
                    folder = "/".join(parts[:depth]) + "/"
                    if folder not in listed:
                        listed.add(folder)
                        f.write(f"0 {folder}\n")
                if not entry.is_dir():
                    f.write(f"{entry.file_size} {entry.filename}\n")

        os.makedirs(env["WINEPREFIX"])
        subprocess.run([options.wine, "wineboot", "--init"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # One server for the whole run, so that no run pays for starting it: the one that
        # made the prefix ends first.
        subprocess.run([options.wineserver, "-w"], env=env, check=True)
        subprocess.run([options.wineserver, "-p"], env=env, check=True)
        locals_ = [p for p in glob.glob(os.path.join(env["WINEPREFIX"], "drive_c", "users", "*",
                                                     "AppData", "Local"))
                   if "/Public/" not in p]
        install = os.path.join(locals_[0], "Velmora")
        out = os.path.join(work, "out")
        files_out = os.path.join(env["WINEPREFIX"], "drive_c", "velmora-bench-files")
        with zipfile.ZipFile(payload) as archive:
            payload_files = sum(1 for entry in archive.infolist() if not entry.is_dir())

        def clean():
            for folder in (install, out, files_out):
                shutil.rmtree(folder, ignore_errors=True)
            os.sync()

        def count_files(root):
            return sum(len(files) for _, _, files in os.walk(root))

        def run_setup(name):
            start = time.monotonic()
            child = subprocess.Popen([options.wine, programs[name]], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
            output = child.stdout.read()
            _, status, usage = os.wait4(child.pid, 0)
            seconds = time.monotonic() - start
            lines = output.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
            lines = [line for line in lines if line]
            expected = 2 if name == "setup, empty" else payload_files + 1
            found = count_files(install)
            if os.waitstatus_to_exitcode(status) != 0 or not lines or lines[-1] != LAST_LINE \
                    or found != expected:
                raise SystemExit(f"{name}: exit {os.waitstatus_to_exitcode(status)}, "
                                 f"{found} files of {expected}, output {lines!r}")
            return seconds, usage.ru_maxrss / 1024

        def run_native(arguments):
            start = time.monotonic()
            subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
            seconds = time.monotonic() - start
            if count_files(out) != payload_files:
                raise SystemExit(f"{arguments[0]} left {count_files(out)} files, "
                                 f"not {payload_files}")
            return seconds, None

        contenders = {name: (lambda name=name: run_setup(name)) for name in programs}
        def run_files():
            start = time.monotonic()
            subprocess.run([options.wine, files_program, "Z:" + files_list.replace("/", "\\"),
                            "C:\\velmora-bench-files"], env=env, check=True)
            seconds = time.monotonic() - start
            if count_files(files_out) != payload_files:
                raise SystemExit(f"WineFiles.exe left {count_files(files_out)} files")
            return seconds, None

        contenders["files alone"] = run_files
        contenders["unzip"] = lambda: run_native(["unzip", "-q", "-o", payload, "-d", out])
        contenders["core"] = lambda: run_native([options.bench, "--unpack", payload, out])

        shuffle = random.Random(15)
        times = {name: [] for name in contenders}
        peaks = {name: [] for name in contenders}
        for round_ in range(options.rounds + 1):
            order = list(contenders)
            shuffle.shuffle(order)
            for name in order:
                clean()
                seconds, peak = contenders[name]()
                if round_ > 0:
                    times[name].append(seconds)
                    if peak is not None:
                        peaks[name].append(peak)
        clean()

        def ratio(a, b):
            return statistics.median(x / y for x, y in zip(times[a], times[b]))

        size = os.path.getsize(payload) / 1048576
        print(f"payload {size:.1f} MiB, {payload_files} files; {options.rounds} rounds, "
              f"medians (ratios: medians of the rounds' own ratios)")
        for name in contenders:
            peak = f", peak {statistics.median(peaks[name]):.1f} MiB" if peaks[name] else ""
            print(f"  {name:<14} {statistics.median(times[name]) * 1e3:8.0f} ms{peak}")
        unpacking = [s - e for s, e in zip(times["setup"], times["setup, empty"])]
        print(f"setup under Wine: {ratio('unzip', 'setup'):.2f} times unzip's speed (goal 1.0 "
              f"or more); its unpacking alone (the time above the empty payload's): "
              f"{statistics.median(u / x for u, x in zip(times['unzip'], unpacking)):.2f}")
        print(f"setup under Wine takes {ratio('setup', 'files alone'):.2f} times what the files "
              f"alone take there; the files alone take {ratio('files alone', 'unzip'):.2f} times "
              f"unzip's time")
        if "setup (other)" in times:
            print(f"setup (other) under Wine: {ratio('unzip', 'setup (other)'):.2f} times "
                  f"unzip's speed; this build takes {ratio('setup', 'setup (other)'):.2f} of "
                  f"the other's time")
        print(f"core natively: {ratio('unzip', 'core'):.2f} times unzip's speed")
        print(f"setup's peak memory above the empty one's: "
              f"{statistics.median(peaks['setup']) - statistics.median(peaks['setup, empty']):.1f} "
              f"MiB (limit payload + 16 MiB = {size + 16:.1f} MiB)")
    finally:
        # The server writes the registry as it ends; "-k" answers 1 once none is left.
        for _ in range(300):
            if subprocess.run([options.wineserver, "-k"], env=env,
                              stderr=subprocess.DEVNULL).returncode:
                break
            time.sleep(0.1)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
