#!/usr/bin/python3
"""Orca itself against the client: in Orca's own log of what it asks its speech server to say,
an announcement made while the focus is on a button is spoken once; two announcements made in
one turn are both spoken, in order; Down speaks the next row's label; a redraw that changes
nothing on the screen makes Orca say nothing; typing into a password field speaks none of its
characters; the start says "Velmora" once; a new screen is spoken title first, then its row;
and no announcement is spoken twice or with a role word before it.
    usage: test_orca_speech.py PATH-TO-a11y_client"""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from a11y_support import Client, fail, require_services, wait_until  # noqa: E402
from orca_support import Orca, bare, require_orca  # noqa: E402

require_services()
require_orca()

TITLE = "شاشة الاختبار"
ROWS = [
    {"button": "الردهة", "hint": "العودة إلى الردهة"},
    {"button": "الغرف المفتوحة", "hint": "قائمة الغرف"},
    {"button": "الحساب", "hint": ""},
    {"field": "كلمة السر", "key": "password", "password": True},
]
SECRET = "secret123"
NEXT_TITLE = "الغرف"
NEXT_ROWS = [{"button": "غرفة سامي", "hint": ""}, {"button": "غرفة علي", "hint": ""}]
ALONE = "وصلتك رسالة من سامي"
FIRST, SECOND = "انضم علي إلى الطاولة", "بدأت اللعبة"
AFTER_DOWN = "دورك"
ANNOUNCED = [ALONE, FIRST, SECOND, AFTER_DOWN]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with Orca() as orca:
    with Client(sys.argv[1], TITLE, ROWS) as client:
        orca.follow(client.window)
        first_row = ROWS[0]["button"]
        if not wait_until(lambda: any(first_row in line for line in orca.spoken()), 10):
            fail("Orca never spoke the focused first row %r; it said %r"
                 % (first_row, orca.spoken()))
        wait_until(lambda: orca.said(TITLE), 5)
        time.sleep(0.5)
        # The start: the program's name once (the window), then the screen's title once.
        start = [bare(line) for line in orca.spoken()]
        check(start.count("Velmora") == 1 and start.count(TITLE) == 1
              and not [line for line in start if "Velmora" in line and line != "Velmora"],
              "the start should be heard as 'Velmora' once, then the screen: %r" % start)

        client.say(ALONE)
        check(wait_until(lambda: orca.said(ALONE), 5),
              "an announcement made with the focus on a button should be spoken")
        client.say(FIRST, SECOND)
        check(wait_until(lambda: orca.said(FIRST) and orca.said(SECOND), 5),
              "both of two announcements made in one turn should be spoken")

        # A real key press (XTEST) to the focused window, which Orca sees as the user's.
        subprocess.run(["xdotool", "key", "Down"], timeout=10)
        second_row = ROWS[1]["button"]
        check(wait_until(lambda: any(bare(line).startswith(second_row)
                                     for line in orca.spoken()), 5),
              "Down should move to the second row and Orca should speak its label %r"
              % second_row)
        client.say(AFTER_DOWN)
        check(wait_until(lambda: orca.said(AFTER_DOWN), 5),
              "an announcement after moving down should be spoken")
        # Room for a late repeat to show itself.
        time.sleep(1.0)
        check(client.command("focus")["focus"] == 1,
              "announcements should not move the focus off the second row")

        # Server messages redraw the screen with the same rows: the focused row is not read
        # again, as it was when every redraw made the rows anew and focused the new one.
        before = len(orca.spoken())
        for _ in range(3):
            client.command("rows", ROWS)
        time.sleep(1.0)
        reread = [line for line in orca.spoken()[before:] if second_row in line]
        check(not reread, "a redraw that changes nothing should not make Orca read the focused "
              "row again: %r" % reread)

        # A new screen: its title first, then its first row, each once.
        changed = len(orca.spoken())
        client.command("show", NEXT_TITLE, NEXT_ROWS)
        wait_until(lambda: any(NEXT_ROWS[0]["button"] in line
                               for line in orca.spoken()[changed:]), 5)
        time.sleep(0.5)
        after = [bare(line) for line in orca.spoken()[changed:]]
        titled = [i for i, line in enumerate(after) if line == NEXT_TITLE]
        rowed = [i for i, line in enumerate(after) if line.startswith(NEXT_ROWS[0]["button"])]
        check(len(titled) == 1 and len(rowed) == 1 and titled[0] < rowed[0],
              "a new screen should be spoken title first, then its row, each once: %r" % after)
        client.command("show", TITLE, ROWS)
        time.sleep(0.5)
        before = len(orca.spoken())

        # Typing a password: Orca hears the field, and none of what is typed.
        subprocess.run(["xdotool", "key", "Up"], timeout=10)
        check(wait_until(lambda: any(ROWS[3]["field"] in line
                                     for line in orca.spoken()[before:]), 5),
              "Down twice should reach the password field and Orca should speak its label")
        time.sleep(0.5)
        typing = len(orca.spoken())
        subprocess.run(["xdotool", "type", "--delay", "60", SECRET], timeout=20)
        time.sleep(1.5)
        typed = client.command("focus")
        check(typed["focus"] == 3, "the focus should stay on the password field: %r" % typed)
        heard = orca.spoken()[typing:]
        leaked = [line for line in heard
                  if bare(line) and set(bare(line).lower()) <= set(SECRET) or SECRET in line]
        check(not leaked, "Orca should speak none of the password's characters, it said %r"
              % heard)
    log_path = orca.log_path
    lines = orca.spoken()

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
orca.remove_work()
