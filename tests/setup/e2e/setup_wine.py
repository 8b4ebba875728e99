#!/usr/bin/python3
"""Runs the real setup program under Wine and checks what it did.

    setup_wine.py --list                       the case names, one a line
    setup_wine.py OPTIONS prefix               makes a fresh Wine prefix for this test run
    setup_wine.py OPTIONS case NAME            runs one case in that prefix
    setup_wine.py OPTIONS finish               stops the prefix's wineserver and removes it

Every case gets its own folder C:\\velmora-tests\\NAME (emptied first) holding its
LOCALAPPDATA, and an environment built afresh; the stand-in launcher and powershell.exe
write how they were started into that folder.
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
import zipfile

START = "Velmora 1.0 setup"
NO_FOLDER = "Cannot find the local app data folder."
PAUSE = "Press Enter to close."
SHORTCUTS_MADE = "Shortcuts created on the desktop and in the Start menu."
STARTING = "Velmora is installed. Starting it now."
UNINSTALLED = "Velmora was removed."
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora"
# uninstall.cmd as a user's machine must receive it, byte for byte.
UNINSTALL_SCRIPT = (
    b'@echo off\r\n'
    b'set "D=%LOCALAPPDATA%\\Velmora"\r\n'
    b'del "%USERPROFILE%\\Desktop\\Velmora.lnk" 2>nul\r\n'
    b'del "%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora.lnk" 2>nul\r\n'
    b'reg delete HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora /f >nul 2>nul\r\n'
    b'start "" /min cmd /v:on /c "ping 127.0.0.1 -n 3 >nul & rmdir /s /q "!D!""\r\n'
    b'echo Velmora was removed.\r\n')

# PowerShell reads all of these as a single quote.
SINGLE_QUOTES = "'\u2018\u2019\u201a\u201b"
# The exit status ctest reads as a skipped test.
SKIPPED = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Wine:
    def __init__(self, options):
        self.options = options
        self.prefix = os.path.join(options.work, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")

    def environment(self, extra=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", "/root"),
            "LANG": "C.UTF-8",
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No menu entries or file types in the user's own folders: winemenubuilder off.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
            # Wine keeps the server's socket under TMPDIR: one for the whole run, so every
            # case reaches the prefix's one server.
            "TMPDIR": os.path.join(self.options.work, "tmp"),
        }
        os.makedirs(env["TMPDIR"], exist_ok=True)
        env.update(extra or {})
        return env

    def unix(self, windows_path):
        check(windows_path[:3].upper() == "C:\\", "expected a path on C: " + windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    @staticmethod
    def windows(unix_path):
        return "Z:" + unix_path.replace("/", "\\")


class Run:
    """One program under Wine with its output read as it comes."""

    def __init__(self, wine, arguments, env):
        self.process = subprocess.Popen([wine.options.wine] + arguments, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.output = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for chunk in iter(lambda: self.process.stdout.read1(4096), b""):
            with self.lock:
                self.output += chunk

    def lines(self):
        with self.lock:
            text = self.output.decode("utf-8", errors="replace")
        return [line for line in text.replace("\r\n", "\n").split("\n") if line]

    def wait_for_line(self, line, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if line in self.lines():
                return
            if self.process.poll() is not None:
                self.reader.join(5)
                if line in self.lines():
                    return
                break
            time.sleep(0.05)
        raise Failure(f"expected the line {line!r}; got {self.lines()!r}")

    def send(self, text):
        self.process.stdin.write(text)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def wait(self, timeout=30, why="the program should end"):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure(f"{why}; it was still running after {timeout} s, output {self.lines()!r}")
        self.reader.join(5)
        return status


class Case:
    """The folder and environment of one case, and the checks the cases share."""

    def __init__(self, wine, name):
        self.wine = wine
        self.name = name
        self.folder = "C:\\velmora-tests\\" + name
        self.unix_folder = wine.unix(self.folder)
        shutil.rmtree(self.unix_folder, ignore_errors=True)
        os.makedirs(self.unix_folder)
        self.local = self.folder + "\\Local"
        self.install = self.local + "\\Velmora"
        self.launch_record = self.folder + "\\launch.txt"
        self.powershell_record = self.folder + "\\powershell.txt"
        self.settings = {"LOCALAPPDATA": self.local}
        self.env = {
            "WINEPATH": Wine.windows(os.path.join(wine.options.build, "standin-powershell")),
            "VELMORA_TEST_LAUNCH_RECORD": self.launch_record,
            "VELMORA_TEST_POWERSHELL_RECORD": self.powershell_record,
        }

    def use_local(self, local):
        self.local = local
        self.install = local + "\\Velmora"
        self.settings["LOCALAPPDATA"] = local

    def start(self, program="velmora-setup-test.exe", arguments=()):
        """Starts the setup program (a name in the bin folder, a Linux path or a Windows path)
        through with-env, which sets what Wine would override."""
        settings = []
        for key, value in self.settings.items():
            settings.append("-" + key if value is None else f"{key}={value}")
        bin_dir = self.wine.options.bin
        if program[1:3] != ":\\":
            program = Wine.windows(os.path.join(bin_dir, program))
        command = [os.path.join(bin_dir, "with-env.exe")] + settings + ["--", program] + list(arguments)
        return Run(self.wine, command, self.wine.environment(self.env))

    def install_completely(self):
        run = self.start()
        status = run.wait(60, "a complete run should end without waiting for Enter")
        check(status == 0, f"a complete run should exit with 0, not {status}: {run.lines()!r}")
        return run

    def record(self, windows_path, timeout=15):
        """The lines a stand-in wrote, waiting for the launcher that runs on its own."""
        path = self.wine.unix(windows_path)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            check(time.monotonic() < deadline, f"no record at {windows_path}: the stand-in never ran")
            time.sleep(0.05)
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()

    def expect_lines(self, run, expected):
        check(run.lines() == expected,
              f"the messages should be, in order,\n  {expected!r}\nbut were\n  {run.lines()!r}")

    def expect_installed(self):
        """The install folder holds exactly the payload's entries and uninstall.cmd."""
        payload = zipfile.ZipFile(os.path.join(self.wine.options.build, "payload", "test-payload.zip"))
        expected_files = {}
        expected_folders = set()
        for info in payload.infolist():
            if "escaped" in info.filename:
                continue
            parts = info.filename.rstrip("/").split("/")
            for depth in range(1, len(parts)):
                expected_folders.add("\\".join(parts[:depth]))
            if info.is_dir():
                expected_folders.add("\\".join(parts))
            else:
                expected_files["\\".join(parts)] = payload.read(info)
        root = self.wine.unix(self.install)
        found_files, found_folders = set(), set()
        for folder, folders, files in os.walk(root):
            relative = os.path.relpath(folder, root)
            prefix = "" if relative == "." else relative.replace("/", "\\") + "\\"
            found_folders.update(prefix + name for name in folders)
            found_files.update(prefix + name for name in files)
        check(found_folders == expected_folders,
              f"the folders should be the payload's: missing {sorted(expected_folders - found_folders)}, "
              f"extra {sorted(found_folders - expected_folders)}")
        check(found_files == set(expected_files) | {"uninstall.cmd"},
              f"the files should be the payload's and uninstall.cmd: missing "
              f"{sorted(set(expected_files) - found_files)}, extra "
              f"{sorted(found_files - set(expected_files) - {'uninstall.cmd'})}")
        for name, content in expected_files.items():
            with open(os.path.join(root, *name.split("\\")), "rb") as f:
                check(f.read() == content, f"{name} should hold the payload's bytes")
        with open(os.path.join(root, "uninstall.cmd"), "rb") as f:
            script = f.read()
        check(script == UNINSTALL_SCRIPT, f"uninstall.cmd should be\n  {UNINSTALL_SCRIPT!r}\nnot\n  {script!r}")

    def snapshot(self):
        """Every file and folder under the install folder's parent, with content and mode."""
        root = self.wine.unix(self.local)
        found = {}
        for folder, folders, files in os.walk(root):
            for name in folders + files:
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root)
                if os.path.isdir(path):
                    found[relative + "/"] = os.stat(path).st_mode
                else:
                    with open(path, "rb") as f:
                        found[relative] = (f.read(), os.stat(path).st_mode)
        return found

    def expect_unchanged(self, before, why):
        after = self.snapshot()
        changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        check(not changed, f"{why}: the earlier install should be left exactly as it was; changed {changed}")

    def expect_nothing_escaped(self):
        """No hostile entry wrote anything, anywhere on the Windows drive."""
        for folder, folders, files in os.walk(self.wine.drive_c):
            for name in folders + files:
                check("escaped" not in name,
                      f"a hostile entry wrote {os.path.join(folder, name)} outside the install folder")
        beside = sorted(os.listdir(self.wine.unix(self.local)))
        check(beside == ["Velmora"], f"the install folder's parent should hold only Velmora, not {beside}")

    def expect_launched(self):
        record = self.record(self.launch_record)
        expected = ["cwd=" + self.install, "arg=--archives", "arg=" + self.install + "\\app\\*"]
        check(record == expected, f"the client should be started as {expected!r}, was {record!r}")

    def launcher(self):
        return self.install + "\\runtime\\bin\\velmora.exe"


def powershell_literals(command):
    """The single-quoted string values of a PowerShell command, as PowerShell reads them."""
    values, i = [], 0
    while i < len(command):
        if command[i] in SINGLE_QUOTES:
            value, i = "", i + 1
            while True:
                check(i < len(command), f"an unterminated string in {command!r}")
                if command[i] in SINGLE_QUOTES:
                    if i + 1 < len(command) and command[i + 1] in SINGLE_QUOTES:
                        value += command[i + 1]
                        i += 2
                        continue
                    i += 1
                    break
                value += command[i]
                i += 1
            values.append(value)
        else:
            i += 1
    return values


def expect_shortcut_command(case):
    record = case.record(case.powershell_record, timeout=1)
    check(record[0] == "window=none", "PowerShell should run without a window")
    arguments = [line[len("arg="):] for line in record[1:]]
    check(arguments[:5] == ["-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"],
          f"PowerShell's first five arguments are fixed, got {arguments[:5]!r}")
    check(len(arguments) == 6, f"the command should arrive as one argument, got {len(arguments) - 5}")
    install = case.install
    app = install + "\\app\\*"
    expected = ["Stop", "Desktop", "Programs", "Velmora.lnk",
                case.launcher(), f'--archives "{app}"', install, "Velmora",
                "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora",
                "Velmora", "1.0", "Dorvane", install + "\\uninstall.cmd", install]
    check(powershell_literals(arguments[5]) == expected,
          f"PowerShell should read the values\n  {expected!r}\nfrom the command\n  {arguments[5]!r}")
    return arguments[5]


# ---- the cases -------------------------------------------------------------------------

def case_complete(case):
    case.settings["LOCALAPPDATA"] = case.local + "\\.\\"  # a trailing "\\." changes nothing
    run = case.start()
    # Input stays open: a complete run must not wait for it.
    status = run.wait(60, "a complete run should end without waiting for Enter")
    check(status == 0, f"a complete run should exit with 0, not {status}")
    case.expect_lines(run, [START, "Installing to " + case.install, SHORTCUTS_MADE, STARTING])
    case.expect_installed()
    case.expect_launched()
    expect_shortcut_command(case)
    case.expect_nothing_escaped()


def case_reinstall(case):
    case.install_completely()
    root = case.wine.unix(case.install)
    os.makedirs(os.path.join(root, "saves", "deep"))
    for extra in ["saves/deep/game.txt", "app/user-notes.txt", "music/read-only.mp3"]:
        with open(os.path.join(root, extra), "w") as f:
            f.write("the user's own file\n")
    os.chmod(os.path.join(root, "music/read-only.mp3"), 0o444)  # Wine shows it read-only
    case.expect_launched()
    os.remove(case.wine.unix(case.launch_record))
    run = case.install_completely()
    case.expect_lines(run, [START, "Installing to " + case.install, SHORTCUTS_MADE, STARTING])
    case.expect_installed()
    case.expect_launched()
    case.expect_nothing_escaped()  # neither the new folder nor the old one is left beside it


def no_local_app_data(case, value, answer):
    case.settings["LOCALAPPDATA"] = value
    run = case.start()
    run.wait_for_line(PAUSE)
    time.sleep(0.5)
    check(run.process.poll() is None, "after the failure the program should wait for Enter")
    if answer is None:
        run.close_input()
    else:
        run.send(answer)
    status = run.wait(30, "Enter (or the end of input) should end the pause")
    check(status == 1, f"the failure should exit with 1, not {status}")
    case.expect_lines(run, [START, NO_FOLDER, PAUSE])
    left = sorted(os.listdir(case.unix_folder))
    check(left == [], f"nothing should be written when the folder is unknown, found {left}")


def case_local_app_data_empty(case):
    no_local_app_data(case, "", b"\r\n")


def case_local_app_data_unset_input_ends(case):
    no_local_app_data(case, None, None)


def case_hostile_entries(case):
    before = set(os.listdir(case.wine.drive_c))
    run = case.install_completely()
    case.expect_lines(run, [START, "Installing to " + case.install, SHORTCUTS_MADE, STARTING])
    case.expect_nothing_escaped()
    check(set(os.listdir(case.wine.drive_c)) == before, "nothing new should appear at the root of C:")
    case.expect_installed()


def case_without_powershell(case):
    del case.env["WINEPATH"]
    case.settings["PATH"] = "C:\\windows\\system32;C:\\windows"  # without Wine's powershell.exe
    run = case.install_completely()
    failure = f"Installed, but the shortcuts could not be created. Run {case.launcher()} manually."
    case.expect_lines(run, [START, "Installing to " + case.install, failure, STARTING])
    case.expect_installed()
    case.expect_launched()


def case_powershell_fails(case):
    case.env["VELMORA_TEST_POWERSHELL_EXIT"] = "1"
    run = case.install_completely()
    failure = f"Installed, but the shortcuts could not be created. Run {case.launcher()} manually."
    case.expect_lines(run, [START, "Installing to " + case.install, failure, STARTING])
    case.expect_launched()


def case_quotes_in_folder_names(case):
    # An apostrophe, the typographic quotes PowerShell also ends strings with, a space and
    # an Arabic name, as user profile folders can hold.
    case.use_local(case.folder + "\\Jo O'Brien \u2018\u0633\u0627\u0631\u0629\u2019\\Local")
    run = case.install_completely()
    case.expect_lines(run, [START, "Installing to " + case.install, SHORTCUTS_MADE, STARTING])
    command = expect_shortcut_command(case)
    check("O''Brien" in command and "\u2018\u2018" in command and "\u2019\u2019" in command,
          "every quote in the values should reach PowerShell doubled")
    case.expect_installed()
    case.expect_launched()


def fail_after_pause(run, why):
    run.wait_for_line(PAUSE)
    run.send(b"\r\n")
    status = run.wait(30, "Enter should end the pause")
    check(status == 1, f"{why} should exit with 1, not {status}")


def case_file_in_use(case):
    """A running client holds a file: setup says so and changes nothing."""
    case.install_completely()
    case.record(case.launch_record)
    held = case.install + "\\app\\velmora-resources.rcc"
    holder = Run(case.wine, [os.path.join(case.wine.options.bin, "hold-file.exe"), held],
                 case.wine.environment())
    try:
        holder.wait_for_line("held")
        before = case.snapshot()
        run = case.start()
        fail_after_pause(run, "a file in use")
        case.expect_lines(run, [START, "Installing to " + case.install,
                                f"Velmora is running: {held} is in use. Close Velmora and run setup again.",
                                PAUSE])
        case.expect_unchanged(before, "a file in use")
    finally:
        holder.close_input()
        holder.wait(30, "the file holder should end with its input")


def case_damaged_payload(case):
    run = case.start("velmora-setup-damaged.exe")
    fail_after_pause(run, "a damaged payload")
    case.expect_lines(run, [START, "Installing to " + case.install,
                            "The installer is damaged: no ZIP end of central directory record was found",
                            PAUSE])
    check(not os.path.exists(case.wine.unix(case.local)), "nothing should be written")


def damaged_program(case, entry_name, where):
    """A copy of the test setup program whose payload has the entry damaged: 16 bytes of its
    data flipped, or the first byte of its local header."""
    bin_dir = case.wine.options.bin
    with open(os.path.join(bin_dir, "velmora-setup-test.exe"), "rb") as f:
        program = bytearray(f.read())
    payload_path = os.path.join(case.wine.options.build, "payload", "test-payload.zip")
    with open(payload_path, "rb") as f:
        payload = f.read()
    start = program.find(payload)
    check(start >= 0 and program.find(payload, start + 1) < 0,
          "the setup program should carry the test payload once, as it is")
    info = zipfile.ZipFile(payload_path).getinfo(entry_name)
    header = start + info.header_offset
    if where == "header":
        program[header] ^= 0x01
    else:
        check(info.compress_size > 200, f"{entry_name} is too small to damage inside")
        name_length = int.from_bytes(program[header + 26:header + 28], "little")
        extra_length = int.from_bytes(program[header + 28:header + 30], "little")
        data = header + 30 + name_length + extra_length
        for at in range(data + 100, data + 116):
            program[at] ^= 0xFF
    path = os.path.join(case.unix_folder, "damaged-setup.exe")
    with open(path, "wb") as f:
        f.write(program)
    return path


def damaged_entry(case, entry_name, where):
    case.install_completely()
    case.record(case.launch_record)
    os.remove(case.wine.unix(case.launch_record))
    before = case.snapshot()
    run = case.start(damaged_program(case, entry_name, where))
    fail_after_pause(run, "a damaged entry")
    windows_name = entry_name.replace("/", "\\")
    case.expect_lines(run, [START, "Installing to " + case.install,
                            f"The installer is damaged: {windows_name} is corrupt.", PAUSE])
    case.expect_unchanged(before, "a damaged entry")
    check(not os.path.exists(case.wine.unix(case.launch_record)), "the client should not be started")


def case_damaged_stored_entry(case):
    damaged_entry(case, "music/theme one.mp3", "data")


def case_damaged_deflated_entry(case):
    damaged_entry(case, "app/velmora-resources.rcc", "data")


def case_damaged_local_header(case):
    damaged_entry(case, "runtime/bin/velmora.exe", "header")


def case_uninstall(case):
    """uninstall.cmd removes the shortcuts, the uninstall entry and the folder. What Wine's
    stub powershell.exe cannot make, the test makes where the script looks for it."""
    profile = case.folder + "\\Profile"
    roaming = profile + "\\AppData\\Roaming"
    case.settings.update({"USERPROFILE": profile, "APPDATA": roaming})
    case.install_completely()
    shortcuts = [profile + "\\Desktop\\Velmora.lnk",
                 roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora.lnk"]
    for shortcut in shortcuts:
        os.makedirs(os.path.dirname(case.wine.unix(shortcut)), exist_ok=True)
        with open(case.wine.unix(shortcut), "wb") as f:
            f.write(b"shortcut stand-in")
    reg = [case.wine.options.wine, "reg"]
    env = case.wine.environment()
    subprocess.run(reg + ["add", UNINSTALL_KEY, "/v", "DisplayName", "/d", "Velmora", "/f"], env=env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check(subprocess.run(reg + ["query", UNINSTALL_KEY], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, timeout=60).returncode == 0,
          "the uninstall entry stand-in should exist before the script runs")
    # A neighbour whose name starts like the folder's must survive.
    neighbour = case.wine.unix(case.local + "\\Velmora2")
    os.makedirs(neighbour)
    run = case.start("C:\\windows\\system32\\cmd.exe", ["/c", case.install + "\\uninstall.cmd"])
    status = run.wait(60, "uninstall.cmd should end")
    check(status == 0, f"uninstall.cmd should exit with 0, not {status}")
    check(UNINSTALLED in run.lines(), f"uninstall.cmd should say {UNINSTALLED!r}, said {run.lines()!r}")
    for shortcut in shortcuts:
        check(not os.path.exists(case.wine.unix(shortcut)), f"{shortcut} should be removed")
    check(subprocess.run(reg + ["query", UNINSTALL_KEY], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, timeout=60).returncode != 0,
          "the uninstall entry should be removed")
    root = case.wine.unix(case.install)
    deadline = time.monotonic() + 30
    while os.path.exists(root) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(not os.path.exists(root), "the install folder should be removed a few seconds later")
    check(os.path.isdir(neighbour), "only the install folder itself should be removed")


def case_folder_cannot_be_created(case):
    blocker = case.folder + "\\not-a-folder"
    with open(case.wine.unix(blocker), "w") as f:
        f.write("a file where a folder should be\n")
    case.use_local(blocker)
    run = case.start()
    run.wait_for_line(PAUSE)
    run.send(b"\r\n")
    status = run.wait(30, "Enter should end the pause")
    check(status == 1, f"the failure should exit with 1, not {status}")
    lines = run.lines()
    check(lines[:2] == [START, "Installing to " + case.install] and lines[-1] == PAUSE and len(lines) == 4,
          f"expected the start, the folder, the failure and the pause, got {lines!r}")
    prefix = "Could not create the folder: "
    check(lines[2].startswith(prefix) and len(lines[2]) > len(prefix),
          f"the failure should carry the system's description, got {lines[2]!r}")


def stop_wineserver(options, wine):
    """Ends the prefix's wineserver: "-k" answers 1 once no server is left to stop."""
    if os.path.isdir(wine.prefix):
        env = wine.environment()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if subprocess.run([options.wineserver, "-k"], env=env, stderr=subprocess.DEVNULL).returncode:
                break
            time.sleep(0.1)


def make_prefix(options, wine, extra_env=None):
    """A fresh prefix in options.work, the last run's wineserver stopped first; wineboot runs
    in the prefix's environment with extra_env added."""
    stop_wineserver(options, wine)
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(wine.prefix)
    subprocess.run([options.wine, "wineboot", "--init"], env=wine.environment(extra_env), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=110)
    check(os.path.isdir(wine.drive_c), "wineboot should have made the prefix")


def remove_prefix(options, wine):
    stop_wineserver(options, wine)
    shutil.rmtree(options.work, ignore_errors=True)


def drive(cases, option_names, prefix, run_case):
    """The command line every Wine driver takes (--list, prefix, finish or case NAME), with
    the options named; answers the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    for name in option_names:
        parser.add_argument("--" + name)
    parser.add_argument("action", nargs="?")
    parser.add_argument("name", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(cases))
        return 0
    wine = Wine(options)
    if options.action == "prefix":
        prefix(options, wine)
        return 0
    if options.action == "finish":
        remove_prefix(options, wine)
        return 0
    if options.action == "case" and options.name in cases:
        run_case(options, wine, cases[options.name])
        return 0
    parser.error("expected --list, prefix, finish or case NAME")
    return 2


def exit_with(main):
    """Ends the driver with main's status: 1 on a failed check, SKIPPED on a skip."""
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        sys.exit(1)
    except Skip as skip:
        print("SKIPPED:", skip)
        sys.exit(SKIPPED)


CASES = {name[len("case_"):]: function for name, function in sorted(globals().items())
         if name.startswith("case_")}


def run_case(options, wine, case):
    check(os.path.isdir(wine.drive_c), "the Wine prefix is missing: run the setup_wine_prefix test first")
    case(Case(wine, options.name))


def main():
    return drive(CASES, ["work", "bin", "build", "wine", "wineserver"], make_prefix, run_case)


if __name__ == "__main__":
    exit_with(main)
