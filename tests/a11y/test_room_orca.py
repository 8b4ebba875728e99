#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca itself in a room: entering the room, a player joining (the server's event and the room
record that follows it) and a chat line are each spoken once, as they are.
    usage: test_room_orca.py PATH-TO-a11y_room_client"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import RoomClient, fail, require_services, room_message, wait_until  # noqa: E402
from orca_support import Orca, bare, require_orca  # noqa: E402

require_services()
require_orca()

PLAYERS = ["salem", "هدى", "omar"]
ENTERED = "الغرفة. معك الآن ٣ لاعبين"
JOINED = "ليلى انضم إلى الغرفة"
CHAT_FROM, CHAT_TEXT = "هدى", "أهلًا بكم، من يبدأ؟"
CHAT = "%s يقول: %s" % (CHAT_FROM, CHAT_TEXT)
ANNOUNCED = [ENTERED, JOINED, CHAT]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


with Orca() as orca:
    with RoomClient(sys.argv[1]) as client:
        orca.follow(client.window)
        if not wait_until(lambda: any("الردهة" in line for line in orca.spoken()), 10):
            fail("Orca never spoke the lobby; it said %r" % orca.spoken())
        time.sleep(0.5)

        client.push({"t": "hello", "me": {"name": "salem", "coins": 30}})
        client.push(room_message("salem", PLAYERS, 0))
        check(wait_until(lambda: orca.said(ENTERED), 5),
              "entering the room should be spoken: %r" % ENTERED)
        time.sleep(0.5)

        # A player joins: the server announces it, then sends the new record, which redraws the
        # room screen with one more player.
        client.push({"t": "event", "text": JOINED})
        client.push(room_message("salem", PLAYERS + ["ليلى"], 0))
        check(wait_until(lambda: orca.said(JOINED), 5),
              "a player joining should be spoken: %r" % JOINED)
        time.sleep(0.5)

        client.push({"t": "chat", "from": CHAT_FROM, "text": CHAT_TEXT})
        check(wait_until(lambda: orca.said(CHAT), 5), "a chat line should be spoken: %r" % CHAT)
        # Room for a late repeat to show itself.
        time.sleep(1.5)
    lines = orca.spoken()

texts = [bare(line) for line in lines]
for text in ANNOUNCED:
    check(texts.count(text) == 1, "%r should be spoken exactly once, was %d times"
          % (text, texts.count(text)))
if all(text in texts for text in ANNOUNCED):
    check([texts.index(text) for text in ANNOUNCED] == sorted(texts.index(t) for t in ANNOUNCED),
          "the three should be spoken in the order they happened")
worded = [line for line in lines
          if any(text in line for text in ANNOUNCED) and bare(line) not in ANNOUNCED]
check(not worded, "announcements should be spoken as they are, with nothing added: %r" % worded)

if failures:
    print("Orca said:\n  " + "\n  ".join(lines))
    fail("\n  ".join([""] + failures) + "\n(Orca's log: %s)" % orca.log_path)
print("PASS: entering, a player joining and a chat line each spoken once; Orca said:\n  %s"
      % "\n  ".join(lines))
orca.remove_work()
