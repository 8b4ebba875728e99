# SPDX-License-Identifier: GPL-3.0-or-later
"""What the accessibility tests share: skipping where the services are missing, and the
client driver (tests/a11y/a11y_client.cpp) started under X and spoken to in JSON lines."""
import json
import os
import subprocess
import sys
import time

SKIPPED = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIPPED)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def require_services():
    """Skips unless an X display and a session bus with the AT-SPI bus are there, as
    tests/support/with-services provides them."""
    if not os.environ.get("DISPLAY"):
        skip("no X display (DISPLAY is not set); run inside tests/support/with-services")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        skip("no session bus (DBUS_SESSION_BUS_ADDRESS is not set); "
             "run inside tests/support/with-services")
    probe = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                            "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        skip("the AT-SPI bus (org.a11y.Bus) is not on the session bus")


class Client:
    """The driver, with the rows of its one screen given as a list of dicts:
    {"button": label, "hint": hint} or {"field": label, "key": key}."""

    def __init__(self, path, title, rows, intro=""):
        env = dict(os.environ)
        # The AT-SPI bridge does not start on the offscreen platform.
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.process = subprocess.Popen(
            [path, "--screen-title", title, "--intro", intro, "--rows", json.dumps(rows)],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8")
        self.ready = self._read()
        if "ready" not in self.ready:
            fail("the client did not start: %r" % self.ready)
        self.window = self.ready["ready"]

    def _read(self):
        line = self.process.stdout.readline()
        if not line:
            fail("the client ended (exit status %s)" % self.process.poll())
        return json.loads(line)

    def command(self, *words):
        self.process.stdin.write(json.dumps(list(words)) + "\n")
        self.process.stdin.flush()
        return self._read()

    def say(self, *texts):
        return self.command("say", *texts)

    def close(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.wait(timeout=10)
            except Exception:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def wait_until(predicate, seconds, step=0.05, pump=None):
    """True once predicate() holds, False after the given seconds."""
    end = time.monotonic() + seconds
    while True:
        if pump:
            pump()
        if predicate():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(step)


class RoomClient:
    """The whole client (tests/a11y/a11y_room_client.cpp) signed in to a test server it runs
    itself; the test speaks for the server with push()."""

    def __init__(self, path):
        env = dict(os.environ)
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.process = subprocess.Popen([path], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, encoding="utf-8")
        self.ready = self._read()
        if "ready" not in self.ready:
            fail("the client did not start: %r" % self.ready)
        self.window = self.ready["ready"]

    def _read(self):
        line = self.process.stdout.readline()
        if not line:
            fail("the client ended (exit status %s)" % self.process.poll())
        return json.loads(line)

    def command(self, *words):
        self.process.stdin.write(json.dumps(list(words)) + "\n")
        self.process.stdin.flush()
        return self._read()

    def push(self, message):
        """The server sends a message (a dict); answered once the client has handled it."""
        return self.command("push", json.dumps(message, ensure_ascii=False))

    def rows(self):
        return self.command("rows")["rows"]

    def close(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.wait(timeout=10)
            except Exception:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def room_message(host, players, me_seat, **extra):
    """A room record as the server sends it, with this many players and the player's own voice
    state; extra keys go into the record."""
    record = {"id": "r1", "game": "uno", "host": host, "players": players, "max": 10,
              "private": True, "code": "4821", "phase": "waiting", "started": False,
              "specs": [], "mods": [], "voice": {"joined": [], "on": True},
              "voiceMe": {"joined": False, "seat": me_seat}}
    record.update(extra)
    return {"t": "room", "room": record}
