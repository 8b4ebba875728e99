#!/usr/bin/python3
"""The client on the AT-SPI bus, as a screen reader sees it: every button carries its row's
label and hint as name and description, no focusable object is nameless, and every Ui.say
renames the status label (one name-change event each, the text readable from the label) and
shows one notification object with that text, without moving the focus. A redraw that changes
one row tells the screen reader that row's new name and nothing else.
    usage: test_atspi_events.py PATH-TO-a11y_client"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import Client, fail, require_services, skip, wait_until  # noqa: E402

require_services()
try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    skip("pyatspi is not importable by %s (%s); Debian's python3-pyatspi provides it"
         % (sys.executable, error))

TITLE = "شاشة الاختبار"
ROWS = [
    {"button": "الردهة", "hint": "العودة إلى الردهة"},
    # Shown through markup, so these characters must reach the name untouched.
    {"button": "حجر & ورقة <مقص>", "hint": "الرمزان < و > كما هما، & معهما"},
    {"button": "بلا تلميح", "hint": ""},
    {"field": "اسم المستخدم", "key": "name"},
    {"field": "كلمة المرور", "key": "password", "password": True},
]
# The rows again, each named by an id, then with one label changed, as a server message
# redraws them.
NAMED = [dict(row, id="row%d" % i) for i, row in enumerate(ROWS)]
RENAMED = [dict(row, button="الردهة (٣ لاعبين)") if i == 0 else row
           for i, row in enumerate(NAMED)]
# Each case is said in one turn of the client's event loop.
ANNOUNCEMENTS = [
    ("one text", ["مرحبا بكم في الردهة"]),
    ("digits and punctuation", ["لديك ٣ رسائل جديدة. اضغط F1"]),
    ("markup characters", ["سامي & علي: 3 < 5 > 1"]),
    ("two in one turn", ["انضم سامي إلى الطاولة", "غادر علي الطاولة"]),
    ("the same text twice", ["دورك", "دورك"]),
]

failures = []
events = []
# Text and caret events of the fields, with what each carried and the text read back then.
typed_events = []
SECRET = "secret123"
context = GLib.MainContext.default()


def pump():
    while context.iteration(False):
        pass


def on_event(event):
    try:
        source = event.source
        # A notice says its text through the labels inside it.
        inside = [source.getChildAtIndex(i) for i in range(source.childCount)]
        events.append({"type": event.type, "role": source.getRoleName(),
                       "name": source.name, "description": source.description,
                       "inside": [(c.getRoleName(), c.name) for c in inside if c is not None]})
    except Exception as error:  # an object gone before it was read
        events.append({"type": event.type, "role": "?", "name": None, "error": str(error)})


def on_text_event(event):
    try:
        source = event.source
        try:
            text = source.queryText().getText(0, -1)
        except Exception:
            text = ""
        typed_events.append({"type": event.type, "role": source.getRoleName(),
                             "data": str(event.any_data or ""), "text": text + source.name})
    except Exception as error:
        typed_events.append({"type": event.type, "role": "?", "data": "", "text": "",
                             "error": str(error)})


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


def walk(root, limit=5000):
    seen, stack = [], [root]
    while stack and len(seen) < limit:
        node = stack.pop()
        seen.append(node)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        stack.extend(reversed([c for c in children if c is not None]))
    return seen


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


LISTENED = ("object:property-change:accessible-name",
            "object:property-change:accessible-description", "object:state-changed:showing",
            "object:state-changed:focused", "object:children-changed")
pyatspi.Registry.registerEventListener(on_event, *LISTENED)
TEXT_EVENTS = ("object:text-changed", "object:text-caret-moved",
               "object:property-change:accessible-value", "object:text-selection-changed")
pyatspi.Registry.registerEventListener(on_text_event, *TEXT_EVENTS)

with Client(sys.argv[1], TITLE, ROWS) as client:
    found_apps = []

    def application_found():
        found_apps[:] = [a for a in [find_application("velmora-a11y-client")] if a is not None]
        return bool(found_apps)

    if not wait_until(application_found, 10, pump=pump):
        fail("the client never appeared on the AT-SPI bus (is the bridge switched on?)")
    app = found_apps[0]

    # The rows as the screen reader reads them.
    nodes = walk(app)
    buttons = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    expected = [(r["button"], r["hint"]) for r in ROWS if "button" in r]
    found = [(b.name, b.description) for b in buttons]
    check(found == expected,
          "every button should be named by its row's label and described by its hint, in "
          "row order: expected %r, found %r" % (expected, found))
    fields = [n for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
                                                  pyatspi.ROLE_ENTRY)]
    check([f.name for f in fields] == [r["field"] for r in ROWS if "field" in r],
          "every text field should be named by its row's label: found %r"
          % [describe(f) for f in fields])

    # The first screen's arrival, said before the window reached the bus, is held and then
    # shown once the window is up, so the screen reader hears it.
    def arrival_shown():
        return [e for e in events if e["type"] == "object:state-changed:showing"
                and e["role"] == "notification" and TITLE in str(e["inside"])]

    wait_until(lambda: bool(arrival_shown()), 5, pump=pump)
    check(len(arrival_shown()) == 1,
          "the first screen's title should be shown as one notice once the window is up, "
          "found %r" % arrival_shown())

    # Announcements, one case at a time.
    for case, texts in ANNOUNCEMENTS:
        pump()
        del events[:]
        reply = client.say(*texts)

        def renamed():
            return [e for e in events if e["type"].endswith("accessible-name")
                    and e["role"] == "label"]

        def shown():
            return [e for e in events if e["type"] == "object:state-changed:showing"
                    and e["role"] == "notification"]

        wait_until(lambda: len(renamed()) >= len(texts) and len(shown()) >= len(texts), 3,
                   pump=pump)
        # Late duplicates would arrive now.
        wait_until(lambda: False, 0.3, pump=pump)
        names = renamed()
        check(len(names) == len(texts),
              "%s: each say should rename the status label once: %d says, %d name changes %r"
              % (case, len(texts), len(names), names))
        if names:
            check(names[-1]["name"] == texts[-1] and names[-1]["description"] == texts[-1],
                  "%s: the status label should be named and described by the text %r, found %r"
                  % (case, texts[-1], names[-1]))
        notices = [(e["name"], e["inside"]) for e in shown()]
        expected = [("", [("label", text)]) for text in texts]
        check(notices == expected,
              "%s: each say should show one nameless notification holding one label with its "
              "own text, in order: expected %r, found %r" % (case, expected, notices))
        moved = [e for e in events if e["type"] == "object:state-changed:focused"]
        check(not moved and reply["focus"] == 0,
              "%s: an announcement should leave the focus on the first row: focus events %r, "
              "focused row %r" % (case, moved, reply["focus"]))

    # Typing into the fields. The name field reports what is typed (which shows the listener
    # hears text events at all); the password field reports a mask of stars and nothing of
    # its characters, in no event and through no text or value query.
    pump()
    del events[:]
    typed_events.clear()
    client.command("key", "Down")
    client.command("key", "Down")
    reply = client.command("key", "Down")
    check(reply["name"] == "اسم المستخدم", "three Downs should reach the name field: %r" % reply)
    client.command("type", "sami")
    reply = client.command("key", "Down")
    check(reply["name"] == "كلمة المرور", "one more Down should reach the password: %r" % reply)
    wait_until(lambda: "sami" in "".join(e["data"] for e in typed_events), 3, pump=pump)
    plain = "".join(e["data"] for e in typed_events if e["role"] != "password text")
    check("sami" in plain, "the name field should report what is typed: %r" % typed_events)
    del typed_events[:]
    client.command("type", SECRET)
    wait_until(lambda: len([e for e in typed_events if "insert" in e["type"]]) >= len(SECRET), 3,
               pump=pump)
    wait_until(lambda: False, 0.3, pump=pump)
    inserted = [e for e in typed_events if "insert" in e["type"]]
    check(len(inserted) == len(SECRET) and all(e["data"] == "*" for e in inserted),
          "each character typed into the password should be reported as one star: %r"
          % inserted)
    leaked = [e for e in typed_events if set(SECRET) & set(e["data"] + e["text"])]
    check(not leaked, "no event of the password field should carry its characters: %r" % leaked)
    password = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_PASSWORD_TEXT]
    check(len(password) == 1, "the password field should have the password role: %r"
          % [describe(n) for n in walk(app) if "text" in n.getRoleName()])
    for node in password:
        text = node.queryText()
        whole = text.getText(0, -1)
        check(whole == "*" * len(SECRET),
              "the password's text should read as one star per character: %r" % whole)
        at = [text.getTextAtOffset(i, pyatspi.TEXT_BOUNDARY_CHAR)[0]
              for i in range(len(SECRET))]
        check(not set(SECRET) & set("".join(at) + node.name + node.description),
              "no text query of the password should give its characters: %r" % at)
        check(text.caretOffset == len(SECRET),
              "the caret stands after the typed characters: %r" % text.caretOffset)
    for _ in range(4):
        reply = client.command("key", "Up")
    check(reply["focus"] == 0, "four Ups should bring the focus back to the first row: %r" % reply)

    # A redraw that gives every button a new identity makes its widgets anew: many events.
    pump()
    del events[:]
    client.command("rows", NAMED)
    wait_until(lambda: False, 0.5, pump=pump)
    rebuilt = list(events)
    # One label changed on a named row: one name change, of that button, and no more.
    del events[:]
    reply = client.command("rows", RENAMED)

    def renamed_row():
        return [e for e in events if e["type"].endswith("accessible-name")
                and e["role"] == "push button"]

    wait_until(lambda: bool(renamed_row()), 3, pump=pump)
    wait_until(lambda: False, 0.3, pump=pump)
    check([e["name"] for e in renamed_row()] == [RENAMED[0]["button"]],
          "a changed label should be told once, on its button: %r" % renamed_row())
    check(len(events) == 1,
          "a one-row change should send one event and nothing else (a redraw that made the "
          "buttons anew sent %d): %r" % (len(rebuilt), events))
    check(len(rebuilt) > len(events),
          "making the buttons anew should cost the screen reader more events than changing "
          "one label: %d against %d" % (len(rebuilt), len(events)))
    check(reply["focus"] == 0 and reply["name"] == RENAMED[0]["button"],
          "the focus should stay on the changed row: %r" % reply)

    # The whole tree, notices included, has no focusable object without a name.
    nodes = walk(app)
    nameless = [describe(n) for n in nodes
                if n.getState().contains(pyatspi.STATE_FOCUSABLE) and not n.name.strip()]
    check(not nameless, "every focusable object should have a name; nameless: %r" % nameless)

pyatspi.Registry.deregisterEventListener(on_event, *LISTENED)
pyatspi.Registry.deregisterEventListener(on_text_event, *TEXT_EVENTS)
if failures:
    fail("\n  ".join([""] + failures))
print("PASS: names, descriptions, name changes and notifications as expected")
