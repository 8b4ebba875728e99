#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The room screen of a host with ten players, as a screen reader meets it on the AT-SPI bus:
every row is named by its label and described by its hint, no focusable object is nameless;
ten room records in a row keep the focus on the row it was on (a player's row while others
join and leave above it, then the chat field) and keep a half-typed chat line.
    usage: test_room_atspi.py PATH-TO-a11y_room_client"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import RoomClient, fail, require_services, room_message, skip, wait_until  # noqa: E402

require_services()
try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    skip("pyatspi is not importable by %s (%s); Debian's python3-pyatspi provides it"
         % (sys.executable, error))

ME = "salem"
TEN = ["salem", "هدى", "omar", "ليلى", "zaid", "نادر", "بوت ١", "بوت ٢", "rami", "سارة"]
HALF_TYPED = "مساء الخير يا جم"
context = GLib.MainContext.default()
failures = []


def pump():
    while context.iteration(False):
        pass


def check(condition, message):
    if not condition:
        failures.append(message)


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            return app
    return None


def walk(root, limit=20000):
    seen, stack = [], [root]
    while stack and len(seen) < limit:
        node = stack.pop()
        seen.append(node)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        stack.extend(reversed([c for c in children if c is not None]))
    return seen


def focused(app):
    """The objects that say they have the focus, as (role, name, text)."""
    out = []
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                text = None
                if node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                    text = node.queryText().getText(0, -1)
                out.append((node.getRoleName(), node.name, text))
        except Exception:  # an object gone while it was read
            pass
    return out


def update(client, i, players):
    """One room record among ten: voice seats and the mic change every time."""
    joined = [s for s in range(len(players)) if (s + i) % 3 == 0]
    return client.push(room_message(
        "Salem", players, 0, voice={"joined": joined, "on": i % 2 == 0},
        voiceMe={"joined": i % 2 == 1, "mic": i % 4 == 1, "canSpeak": True, "seat": 0}))


with RoomClient(sys.argv[1]) as client:
    client.push({"t": "hello", "me": {"name": ME, "coins": 30}})
    entered = client.push(room_message("Salem", TEN, 0))
    if entered["title"] != "الغرفة":
        fail("the room record should bring the room screen, the client shows %r" % entered["title"])
    found = []
    if not wait_until(lambda: found.append(find_application("velmora-a11y-room-client"))
                      or found[-1] is not None, 10, pump=pump):
        fail("the client never appeared on the AT-SPI bus (is the bridge switched on?)")
    app = found[-1]

    # Every row as the screen reader reads it, in row order.
    rows = client.rows()
    nodes = walk(app)
    buttons = [(n.name, n.description) for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    expected = [(r["label"], r["hint"]) for r in rows if "field" not in r]
    check(len(expected) > 60, "a host with ten players should have a long room screen, found %d "
          "buttons" % len(expected))
    check(buttons == expected,
          "every button should be named by its label and described by its hint, in row order:\n"
          "  expected %r\n  found    %r" % (expected, buttons))
    fields = [n.name for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
    check(fields == [r["label"] for r in rows if "field" in r],
          "every text field should be named by its label, found %r" % fields)
    nameless = ["%s %r" % (n.getRoleName(), n.name) for n in nodes
                if n.getState().contains(pyatspi.STATE_FOCUSABLE) and not n.name.strip()]
    check(not nameless, "every focusable object should have a name; nameless: %r" % nameless)

    # The host's Enter must land on the player it was on while others come and go above.
    ROW = "نقل الملكية إلى omar"
    client.command("focusrow", ROW)
    for i in range(10):
        # Someone leaves or joins before omar every other record.
        players = TEN if i % 2 == 0 else TEN[:1] + ["ضيف"] + TEN[1:2] + TEN[2:]
        answer = update(client, i, players)
        pump()
        now = focused(app)
        check(answer["name"] == ROW and [name for _, name, _ in now] == [ROW],
              "room record %d should leave the focus on %r; the client has %r, the bus says %r"
              % (i + 1, ROW, answer["name"], now))

    # The chat line being typed.
    client.command("focusrow", "msg")
    client.command("type", HALF_TYPED)
    for i in range(10):
        answer = update(client, i, TEN if i % 3 else TEN[:9])
        pump()
        now = focused(app)
        check(len(now) == 1 and now[0][1] == "رسالة إلى الغرفة" and now[0][2] == HALF_TYPED,
              "room record %d should keep the focus in the chat field with %r typed; the bus "
              "says %r" % (i + 1, HALF_TYPED, now))
    check(client.command("field", "msg")["field"] == HALF_TYPED,
          "the half-typed chat line should survive ten room records")
    sent = client.command("key", "Return")
    check(wait_until(lambda: '{"t":"chat","text":"%s"}' % HALF_TYPED
                     in client.command("focus")["received"], 5),
          "Enter in the chat field should send the line: the server received %r" % sent["received"])

if failures:
    fail("\n  ".join([""] + failures))
print("PASS: a ten-player room screen, every row named; focus and typed text kept through "
      "twenty room records")
