#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the real Windows client with the real setup program under Wine and checks it.

    client_wine.py --list                      the case names, one a line
    client_wine.py OPTIONS prefix              a fresh Wine prefix for this test run
    client_wine.py OPTIONS case NAME           one case in that prefix
    client_wine.py OPTIONS finish              stops the prefix's wineserver and removes it

The cases run in order on one installation: "install" runs Velmora-Setup-1.0.exe and
checks what it wrote and the client it started; the later cases start the installed client
again, with archives elsewhere or the way its shortcut does. The Wine helpers are the setup
tests' own.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "setup", "e2e"))
from setup_wine import (SHORTCUTS_MADE, START, STARTING, Case, Failure, Skip, Wine,  # noqa: E402
                        check, drive, exit_with, expect_shortcut_command, make_prefix)

# The window of the first screen, the sign-in screen titled "Velmora".
FIRST_TITLE = "Velmora - Velmora"
SETTINGS_KEY = "HKCU\\Software\\Velmora\\Velmora\\velmora"
MUSIC_ARGUMENTS = ["-NoProfile", "-NonInteractive", "-STA", "-WindowStyle", "Hidden",
                   "-ExecutionPolicy", "Bypass", "-Command"]
CASE_NAME = "client"  # the one installation the cases share


def windows_path_key(path):
    """A Windows path compared the way Windows compares it."""
    return path.replace("/", "\\").rstrip("\\").lower()


class Client:
    """The installed client's process under Wine: found by its command line and prefix."""

    def __init__(self, wine, pid):
        self.wine = wine
        self.pid = pid

    @staticmethod
    def find(wine, install, timeout=30):
        launcher = windows_path_key(install + "\\runtime\\bin\\velmora.exe")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for pid in Client.pids(wine):
                arguments = Client.arguments_of(pid)
                if arguments and windows_path_key(arguments[0]) == launcher:
                    return Client(wine, pid)
            time.sleep(0.1)
        raise Failure(f"no client process started from {install}\\runtime\\bin\\velmora.exe")

    @staticmethod
    def pids(wine):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if ("WINEPREFIX=" + wine.prefix).encode() in environ:
                yield int(entry)

    @staticmethod
    def arguments_of(pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                parts = f.read().decode("utf-8", errors="replace").split("\0")
        except OSError:
            return []
        while parts and parts[-1] == "":
            parts.pop()
        return parts

    def arguments(self):
        return Client.arguments_of(self.pid)

    def folder(self):
        return os.readlink(f"/proc/{self.pid}/cwd")

    def window(self, timeout=40):
        """The client's top-level window and its title, once a screen is shown in it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check(os.path.exists(f"/proc/{self.pid}"), "the client ended before it showed a window")
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid),
                                    "--name", "Velmora"], capture_output=True, text=True)
            for window in found.stdout.split():
                title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                       text=True).stdout.strip()
                if title.endswith(" - Velmora"):
                    return window, title
            time.sleep(0.1)
        raise Failure(f"the client showed no window titled \"... - Velmora\" within {timeout} s")

    def key(self, window, key):
        # Sent to the window itself: other tests may hold the display's focus.
        subprocess.run(["xdotool", "key", "--window", window, key], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 10
        while os.path.exists(f"/proc/{self.pid}") and time.monotonic() < deadline:
            time.sleep(0.05)


def installation(wine):
    """The shared case's folder and environment, with the display the client needs."""
    case = Case.__new__(Case)  # the folder of the install case, without emptying it
    case.wine = wine
    case.name = CASE_NAME
    case.folder = "C:\\velmora-tests\\" + CASE_NAME
    case.unix_folder = wine.unix(case.folder)
    case.settings = {}
    case.env = {}
    case.use_local(case.folder + "\\Local")
    return case


def display_environment():
    env = {}
    for name in ["DISPLAY", "XAUTHORITY", "PULSE_SERVER", "XDG_RUNTIME_DIR"]:
        if os.environ.get(name):
            env[name] = os.environ[name]
    return env


def registry(wine, key):
    """The values under a registry key as name -> (type, data); None when the key is absent."""
    result = subprocess.run([wine.options.wine, "reg", "query", key], env=wine.environment(),
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2])
    return values


def level(values, name):
    check(values is not None and name in values,
          f"the registry key {SETTINGS_KEY} should hold {name}, it holds {values!r}")
    kind, data = values[name]
    check(kind == "REG_DWORD", f"{name} should be a number (REG_DWORD), is {kind}")
    return int(data, 16)


def wait_for_level(wine, name, wanted, timeout=15):
    deadline = time.monotonic() + timeout
    values = None
    while time.monotonic() < deadline:
        values = registry(wine, SETTINGS_KEY)
        if values and name in values and level(values, name) == wanted:
            return
        time.sleep(0.2)
    raise Failure(f"after the key press {name} should be {wanted} in {SETTINGS_KEY}, "
                  f"the key holds {values!r}")


def expect_payload_installed(case, payload):
    """The install folder holds exactly the payload's entries and uninstall.cmd, byte for byte."""
    archive = zipfile.ZipFile(payload)
    root = case.wine.unix(case.install)
    expected = set()
    for info in archive.infolist():
        name = info.filename.rstrip("/")
        expected.add(name + ("/" if info.is_dir() else ""))
        if not info.is_dir():
            path = os.path.join(root, *name.split("/"))
            check(os.path.isfile(path), f"{name} of the payload is not installed")
            with open(path, "rb") as f:
                check(f.read() == archive.read(info), f"{name} should hold the payload's bytes")
    found = set()
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        found.update(prefix + name + "/" for name in folders)
        found.update(prefix + name for name in files)
    extra = found - expected - {"uninstall.cmd"}
    check(not extra, f"the install folder should hold only the payload and uninstall.cmd, "
                     f"it also holds {sorted(extra)}")
    with open(os.path.join(root, "uninstall.cmd"), "rb") as f:
        script = f.read()
    check(script.startswith(b"@echo off\r\n") and script.count(b"\r\n") == 7,
          f"uninstall.cmd should be the 7-line CR LF script, got {script!r}")
    names = [info.filename for info in archive.infolist()]
    check("runtime/bin/velmora.exe" in names and any(n.startswith("app/") and n.endswith(".rcc")
                                                     for n in names),
          "the payload should carry runtime/bin/velmora.exe and the resource archive in app/")
    # Qt's licence asks for its credits and licence text beside the DLLs.
    check({"runtime/licenses/THIRD-PARTY.txt", "runtime/licenses/LGPL-3.txt"} <= set(names),
          "the payload should carry the runtime's credits and the LGPL-3 text in runtime/licenses/")
    check("runtime/licenses/LICENSE.txt" in names
          and b"GNU GENERAL PUBLIC LICENSE" in archive.read("runtime/licenses/LICENSE.txt")
          and b"Version 3" in archive.read("runtime/licenses/LICENSE.txt"),
          "the payload should carry Velmora's own licence (GPL-3) in runtime/licenses/LICENSE.txt")
    credits = archive.read("runtime/licenses/THIRD-PARTY.txt").decode("utf-8")
    check("Qt 6.4.2" in credits and "qt6-base" in credits and "Lesser General Public License" in credits,
          "the credits should name Qt, its licence and the source packages it was built from")


def launch_installed(case, trace_path, archives=None):
    """Starts the installed client as its shortcut does (or with other archives), Wine's
    messages going to trace_path."""
    env = case.wine.environment(dict(display_environment(), **case.env))
    env["LOCALAPPDATA"] = case.local
    arguments = [case.launcher(), "--archives", archives or case.install + "\\app\\*"]
    with open(trace_path, "wb") as trace:
        return subprocess.Popen([case.wine.options.wine] + arguments, env=env,
                                cwd=case.wine.unix(case.install), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=trace)


# ---- the cases -------------------------------------------------------------------------

def case_install(options, wine):
    case = Case(wine, CASE_NAME)
    case.env.update(display_environment())
    run = case.start(os.path.abspath(options.setup))
    # The client inherits the stand-in's record path and writes it again when it starts the
    # music: the shortcut command is put aside as soon as the setup program reports it.
    run.wait_for_line(SHORTCUTS_MADE, timeout=120)
    shortcut_record = case.wine.unix(case.powershell_record)
    if os.path.exists(shortcut_record):
        os.replace(shortcut_record, shortcut_record + ".setup")
    status = run.wait(120, "a complete run should end without waiting for Enter")
    check(status == 0, f"a complete run should exit with 0, not {status}: {run.lines()!r}")
    case.expect_lines(run, [START, "Installing to " + case.install, SHORTCUTS_MADE, STARTING])
    expect_payload_installed(case, options.payload)
    case.powershell_record += ".setup"
    expect_shortcut_command(case)

    client = Client.find(wine, case.install)
    try:
        arguments = client.arguments()
        expected = ["--archives", case.install + "\\app\\*"]
        check([windows_path_key(a) for a in arguments[1:]] == [windows_path_key(a) for a in expected],
              f"the client should be started with {expected!r}, was {arguments[1:]!r}")
        check(os.path.realpath(client.folder()) == os.path.realpath(wine.unix(case.install)),
              f"the client should run in the install folder, runs in {client.folder()}")
        window, title = client.window()
        check(title == FIRST_TITLE, f"the first screen's window should be titled {FIRST_TITLE!r}, "
                                    f"is {title!r}")

        # The effect level lives in the registry: F7 lowers it, F8 raises it again.
        before = (registry(wine, SETTINGS_KEY) or {}).get("vol_game")
        client.key(window, "F7")
        deadline = time.monotonic() + 15
        values = None
        while time.monotonic() < deadline:
            values = registry(wine, SETTINGS_KEY)
            if values and "vol_game" in values and values["vol_game"] != before:
                break
            time.sleep(0.2)
        lowered = level(values, "vol_game")
        check(level(values, "vol_ui") == lowered, f"F7 should set vol_ui with vol_game: {values!r}")
        check(lowered < 10, f"F7 should lower the effect level below 10, it is {lowered}")
        client.key(window, "F8")
        wait_for_level(wine, "vol_game", lowered + 1)
        wait_for_level(wine, "vol_ui", lowered + 1)
    finally:
        client.end()


def case_archives_and_music(options, wine):
    case = installation(wine)
    check(os.path.isdir(wine.unix(case.install)), "the install case should have installed the client")
    # Archives away from the install folder, where the client would look without the option,
    # with music beside them; the player starts only for a folder with MP3s (the stand-in
    # never reads them).
    elsewhere = case.folder + "\\elsewhere"
    shutil.rmtree(wine.unix(elsewhere), ignore_errors=True)
    shutil.copytree(wine.unix(case.install + "\\app"), wine.unix(elsewhere + "\\app"))
    os.makedirs(wine.unix(elsewhere + "\\music"))
    with open(wine.unix(elsewhere + "\\music\\theme.mp3"), "wb") as f:
        f.write(b"ID3")
    record = case.folder + "\\music-player.txt"
    if os.path.exists(wine.unix(record)):
        os.remove(wine.unix(record))
    case.env = {
        "WINEPATH": Wine.windows(os.path.join(options.build, "standin-powershell")),
        "VELMORA_TEST_POWERSHELL_RECORD": record,
        "WINEDEBUG": "-all,trace+file",
    }
    trace = os.path.join(wine.unix(case.folder), "client-trace.txt")
    process = launch_installed(case, trace, archives=elsewhere + "\\app\\*")
    try:
        client = Client.find(wine, case.install)
        client.window()

        # The archives: the one in the folder --archives names, opened for reading.
        archive = elsewhere + "\\app\\velmora.rcc"
        opened = re.compile(r'CreateFileW L"(.*?)" GENERIC_READ')
        deadline = time.monotonic() + 10
        seen = []
        while time.monotonic() < deadline:
            with open(trace, errors="replace") as f:
                # Wine writes the path with its backslashes doubled and a \\?\ prefix.
                seen = [m.group(1).replace("\\\\", "\\").removeprefix("\\\\?\\")
                        for m in opened.finditer(f.read())]
            if any(windows_path_key(s) == windows_path_key(archive) for s in seen):
                installed = windows_path_key(case.install + "\\app\\velmora.rcc")
                check(not any(windows_path_key(s) == installed for s in seen),
                      "with --archives the client should not open the installed archive too")
                break
            time.sleep(0.2)
        else:
            rcc = [s for s in seen if s.lower().endswith(".rcc")]
            raise Failure(f"the client should open {archive} through --archives; it opened {rcc!r}")

        # The music: the folder beside that app\, two levels up from the first archive.
        lines = case.record(record, timeout=20)
        arguments = [line[len("arg="):] for line in lines[1:]]
        check(lines[0] == "window=none", "the music player should run without a window")
        check(arguments[:8] == MUSIC_ARGUMENTS and len(arguments) == 9,
              f"the music player should get {MUSIC_ARGUMENTS!r} and the script, got {arguments!r}")
        music = elsewhere + "\\music"
        literal = re.search(r"-LiteralPath '((?:[^']|'')*)'", arguments[8])
        check(literal is not None and windows_path_key(literal.group(1).replace("''", "'")) ==
              windows_path_key(music), f"the music player should play {music}, its script is "
                                       f"{arguments[8]!r}")
    finally:
        process.kill()
        process.wait(30)


class SignInServer:
    """The loopback game server: its port, and the log of what reached it, line by line."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.output = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            ports = [line for line in self.lines() if line.startswith("port ")]
            if ports:
                self.port = int(ports[0].split()[1])
                return
            if self.process.poll() is not None:
                raise Failure("the sign-in server ended at start: "
                              + self.process.stderr.read().decode(errors="replace"))
            time.sleep(0.05)
        raise Failure("the sign-in server never said its port")

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.output.append(line.decode("utf-8", errors="replace").rstrip("\n"))

    def lines(self):
        with self.lock:
            return list(self.output)

    def wait_for(self, what, test, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [line for line in self.lines() if test(line)]
            if found:
                return found[0]
            time.sleep(0.1)
        raise Failure(f"the server should have logged {what}; its log is {self.lines()!r}")

    def end(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)


def window_title(window):
    """The window's title as UTF-8 text (xdotool reads _NET_WM_NAME, which carries Arabic)."""
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True)
    return result.stdout.decode("utf-8", errors="replace").strip()


def case_sign_in(options, wine):
    if not options.server:
        raise Skip("signing in needs the loopback test server (tests/support/TestServer.cpp) and "
                   "the sign-in screen (client/screens/LoginScreen.cpp)")
    case = installation(wine)
    check(os.path.isdir(wine.unix(case.install)), "the install case should have installed the client")
    server = SignInServer(options.server)
    try:
        case.env = {"VELMORA_SERVER": f"http://127.0.0.1:{server.port}"}
        trace = os.path.join(wine.unix(case.folder), "sign-in-trace.txt")
        process = launch_installed(case, trace)
        try:
            client = Client.find(wine, case.install)
            window, title = client.window()
            check(title == FIRST_TITLE, f"the client should start on the sign-in screen "
                                        f"({FIRST_TITLE!r}), its window is titled {title!r}")
            # Name, then password, then the sign-in button: the screen's first three rows.
            for keys in [["type", "tester"], ["key", "Tab"], ["type", "pass word"], ["key", "Tab"],
                         ["key", "Return"]]:
                subprocess.run(["xdotool", keys[0], "--window", window] + keys[1:], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            login = server.wait_for("the sign-in request", lambda l: l.startswith("http POST /login "))
            body = login[len("http POST /login "):]
            check(body == '{"name":"tester","password":"pass word"}',
                  f"the sign-in request should carry the name and password typed, got {body!r}")
            upgrade = server.wait_for("the WebSocket upgrade", lambda l: l.startswith("http GET /ws"))
            check(upgrade.split()[2] == "/ws?token=wine-token-7",
                  f"the connection should carry the token the server gave, got {upgrade!r}")
            server.wait_for("the WebSocket open", lambda l: l == "ws open")
            lobby = "\u0627\u0644\u0631\u062f\u0647\u0629 - Velmora"
            deadline = time.monotonic() + 20
            while window_title(window) != lobby and time.monotonic() < deadline:
                time.sleep(0.1)
            check(window_title(window) == lobby,
                  f"after signing in the lobby should show, the window is titled {window_title(window)!r}")
            # The token is kept for the next run through DPAPI, never in clear.
            values = registry(wine, SETTINGS_KEY) or {}
            kept = {name: data for name, (kind, data) in values.items() if name.startswith("token")}
            check(kept and "token" not in kept,
                  f"the token should be kept protected under {SETTINGS_KEY}, not in clear: {values!r}")
            check(not any("wine-token-7" in data for data in kept.values()),
                  f"the kept token should be protected, it is stored as {kept!r}")
        finally:
            process.kill()
            process.wait(30)
    finally:
        server.end()


CASES = {"install": case_install, "archives_and_music": case_archives_and_music,
         "sign_in": case_sign_in}


def make_client_prefix(options, wine):
    # The prefix's desktop process starts here and serves every later window: it needs the display.
    make_prefix(options, wine, display_environment())
    # Wine starts COM's RPC service when a program first needs it, which stalls that client for
    # up to ten seconds; started once here, the cases wait for the client alone.
    subprocess.run([options.wine, "net", "start", "rpcss"], env=wine.environment(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def run_case(options, wine, case):
    if not os.environ.get("DISPLAY"):
        raise Skip("no X display: run under tests/support/with-services")
    check(os.path.isdir(wine.drive_c), "the Wine prefix is missing: run windows_wine_prefix first")
    case(options, wine)


def main():
    return drive(CASES, ["work", "bin", "build", "wine", "wineserver", "setup", "payload", "source",
                         "server"], make_client_prefix, run_case)


if __name__ == "__main__":
    exit_with(main)
