#!/usr/bin/python3
"""Orca itself against the client: in Orca's own log of what it asks its speech server to say,
an announcement made while the focus is on a button is spoken once; two announcements made in
one turn are both spoken, in order; Down speaks the next row's label; a redraw that changes
nothing on the screen makes Orca say nothing; and no announcement is spoken twice or with a
role word before it.
    usage: test_orca_speech.py PATH-TO-a11y_client"""
import ctypes
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from a11y_support import Client, fail, require_services, skip, wait_until  # noqa: E402

require_services()
if not os.path.exists("/usr/bin/orca"):
    skip("Orca is not installed (Debian's orca package provides /usr/bin/orca)")
if not shutil.which("xdotool"):
    skip("xdotool is not installed; it gives the client's window the X focus Orca follows")

TITLE = "شاشة الاختبار"
ROWS = [
    {"button": "الردهة", "hint": "العودة إلى الردهة"},
    {"button": "الغرف المفتوحة", "hint": "قائمة الغرف"},
    {"button": "الحساب", "hint": ""},
]
ALONE = "وصلتك رسالة من سامي"
FIRST, SECOND = "انضم علي إلى الطاولة", "بدأت اللعبة"
AFTER_DOWN = "دورك"
ANNOUNCED = [ALONE, FIRST, SECOND, AFTER_DOWN]
# Orca's line for one request to its speech server.
SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)'(\{[^{}]*\})?\s*$")


def spoken(log_path):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            return [m.group(2) for m in map(SPEECH.match, log) if m]
    except FileNotFoundError:
        return []


def bare(text):
    """What was said without the full stop Orca puts after an object's text."""
    return text.strip().rstrip(".").strip()


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                           capture_output=True, text=True)
    return found.stdout.split()


# Orca refuses to start while another Orca of this user runs anywhere on the machine, so test
# runs on one machine take turns.
lock = open(os.path.join(tempfile.gettempdir(), "velmora-orca-%d.lock" % os.getuid()), "w")
deadline = time.monotonic() + 60
while True:
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        break
    except BlockingIOError:
        if time.monotonic() > deadline:
            skip("another Orca test of this user held the machine for 60 s")
        time.sleep(0.5)
if other_orcas():
    skip("another Orca of this user is running (pids %s); Orca allows one per user"
         % " ".join(other_orcas()))

work = tempfile.mkdtemp(prefix="velmora-orca.")
env = dict(os.environ)
for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
    env[name] = os.path.join(work, name.lower())
    os.makedirs(env[name])
env["HOME"] = work
env["GSETTINGS_BACKEND"] = "memory"
# Orca's log is what the test reads; a speech server spawned for it would outlive the test and
# speak into the null sink the audio tests record.
speechd = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
os.makedirs(speechd)
with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
    conf.write("DisableAutoSpawn\n")
prefs = os.path.join(work, "prefs")
os.makedirs(prefs)
log_path = os.path.join(work, "orca.log")


def die_with_the_test():
    # PR_SET_PDEATHSIG: a test killed on its time-out must not leave an Orca behind, which
    # would keep every later run from starting one.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


orca = subprocess.Popen([os.path.join(here, "orca-launch"), "--disable", "braille",
                         "--user-prefs", prefs, "--debug-file", log_path],
                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        preexec_fn=die_with_the_test)


def log_has(text):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            return text in log.read()
    except FileNotFoundError:
        return False


def said(text):
    return any(bare(line) == text for line in spoken(log_path))


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


try:
    if not wait_until(lambda: log_has("ORCA: Starting registry"), 20, step=0.1):
        skip("Orca did not start within 20 s (exit status %s); its log: %s"
             % (orca.poll(), log_path))
    with Client(sys.argv[1], TITLE, ROWS) as client:
        # Orca follows the X focus; with no window manager the test gives it.
        subprocess.run(["xdotool", "windowfocus", "--sync", client.window], timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first_row = ROWS[0]["button"]
        if not wait_until(lambda: any(first_row in line for line in spoken(log_path)), 10):
            fail("Orca never spoke the focused first row %r; it said %r"
                 % (first_row, spoken(log_path)))
        time.sleep(0.5)

        client.say(ALONE)
        check(wait_until(lambda: said(ALONE), 5),
              "an announcement made with the focus on a button should be spoken")
        client.say(FIRST, SECOND)
        check(wait_until(lambda: said(FIRST) and said(SECOND), 5),
              "both of two announcements made in one turn should be spoken")

        # A real key press (XTEST) to the focused window, which Orca sees as the user's.
        subprocess.run(["xdotool", "key", "Down"], timeout=10)
        second_row = ROWS[1]["button"]
        check(wait_until(lambda: any(bare(line).startswith(second_row)
                                     for line in spoken(log_path)), 5),
              "Down should move to the second row and Orca should speak its label %r"
              % second_row)
        client.say(AFTER_DOWN)
        check(wait_until(lambda: said(AFTER_DOWN), 5),
              "an announcement after moving down should be spoken")
        # Room for a late repeat to show itself.
        time.sleep(1.0)
        check(client.command("focus")["focus"] == 1,
              "announcements should not move the focus off the second row")

        # Server messages redraw the screen with the same rows: the focused row is not read
        # again, as it was when every redraw made the rows anew and focused the new one.
        before = len(spoken(log_path))
        for _ in range(3):
            client.command("rows", ROWS)
        time.sleep(1.0)
        reread = [line for line in spoken(log_path)[before:] if second_row in line]
        check(not reread, "a redraw that changes nothing should not make Orca read the focused "
              "row again: %r" % reread)
finally:
    # An idle Orca ignores SIGTERM until its next event.
    orca.send_signal(signal.SIGKILL)
    orca.wait()

lines = spoken(log_path)
texts = [bare(line) for line in lines]
for text in ANNOUNCED:
    check(texts.count(text) == 1, "%r should be spoken exactly once, was %d times"
          % (text, texts.count(text)))
if FIRST in texts and SECOND in texts:
    check(texts.index(FIRST) < texts.index(SECOND),
          "two announcements in one turn should be spoken in the order they were made")
    check(texts.index(ALONE) < texts.index(FIRST) < texts.index(AFTER_DOWN),
          "announcements should be spoken in the order they were made")
worded = [line for line in lines
          if any(text in line for text in ANNOUNCED) and bare(line) not in ANNOUNCED]
check(not worded, "announcements should be spoken as they are, with nothing added: %r" % worded)

if failures:
    print("Orca said:\n  " + "\n  ".join(lines))
    fail("\n  ".join([""] + failures) + "\n(Orca's log: %s)" % log_path)
print("PASS: Orca spoke %d announcements once each, in order; Orca said:\n  %s"
      % (len(ANNOUNCED), "\n  ".join(lines)))
shutil.rmtree(work, ignore_errors=True)
