"""Orca itself for the accessibility tests: started headless in the AT-SPI session with its own
throwaway settings, its debug log followed line by line, and what it asked its speech server to
say read from that log. Orca allows one instance per user on the machine, so test runs take
turns through a lock file."""
import ctypes
import fcntl
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from a11y_support import skip, wait_until

here = os.path.dirname(os.path.abspath(__file__))
# Orca's line for one request to its speech server.
SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)'(\s*\{[^{}]*\})?\s*$")


def require_orca():
    if not os.path.exists("/usr/bin/orca"):
        skip("Orca is not installed (Debian's orca package provides /usr/bin/orca)")
    if not shutil.which("xdotool"):
        skip("xdotool is not installed; it gives the client's window the X focus Orca follows")


def bare(text):
    """What was said without the full stop Orca puts after an object's text."""
    return text.strip().rstrip(".").strip()


def _other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                           capture_output=True, text=True)
    return found.stdout.split()


def _die_with_the_test():
    # PR_SET_PDEATHSIG: a test killed on its time-out must not leave an Orca behind, which
    # would keep every later run from starting one.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


class Orca:
    """One Orca for the length of a with-block."""

    def __enter__(self):
        self.lock = open(os.path.join(tempfile.gettempdir(),
                                      "velmora-orca-%d.lock" % os.getuid()), "w")
        deadline = time.monotonic() + 60
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    skip("another Orca test of this user held the machine for 60 s")
                time.sleep(0.5)
        if _other_orcas():
            skip("another Orca of this user is running (pids %s); Orca allows one per user"
                 % " ".join(_other_orcas()))
        self.work = tempfile.mkdtemp(prefix="velmora-orca.")
        env = dict(os.environ)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(self.work, name.lower())
            os.makedirs(env[name])
        env["HOME"] = self.work
        env["GSETTINGS_BACKEND"] = "memory"
        # Orca's log is what the test reads; a speech server spawned for it would outlive the
        # test and speak into the null sink the audio tests record.
        speechd = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
        os.makedirs(speechd)
        with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
            conf.write("DisableAutoSpawn\n")
        prefs = os.path.join(self.work, "prefs")
        os.makedirs(prefs)
        self.log_path = os.path.join(self.work, "orca.log")
        self.process = subprocess.Popen(
            [os.path.join(here, "orca-launch"), "--disable", "braille", "--user-prefs", prefs,
             "--debug-file", self.log_path],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_the_test)
        if not wait_until(lambda: self.log_has("ORCA: Starting registry"), 20, step=0.1):
            self.__exit__()
            skip("Orca did not start within 20 s (exit status %s); its log: %s"
                 % (self.process.poll(), self.log_path))
        return self

    def __exit__(self, *exc):
        # An idle Orca ignores SIGTERM until its next event.
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.lock.close()

    def log_has(self, text):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return text in log.read()
        except FileNotFoundError:
            return False

    def spoken(self):
        """Every line Orca asked its speech server to say, so far."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return [m.group(2) for m in map(SPEECH.match, log) if m]
        except FileNotFoundError:
            return []

    def said(self, text):
        return any(bare(line) == text for line in self.spoken())

    def follow(self, window):
        """Gives the client's window the X focus Orca follows (no window manager runs)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def remove_work(self):
        shutil.rmtree(self.work, ignore_errors=True)
