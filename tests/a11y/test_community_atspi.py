#!/usr/bin/python3
"""The player's own screens (account, people, friends, sorting, messages, inbox, clubs and the
weekly plan, rewards, statistics, history, missions, gift, help, and the owner's two) as a
screen reader meets them on the AT-SPI bus: every button named by its label and described by
its hint, every field named, no focusable object nameless; the friends, inbox and
administration lists redrawn by the server keep the focus on their row and the typed text.
    usage: test_community_atspi.py PATH-TO-a11y_room_client"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y_support import RoomClient, fail, require_services, skip, wait_until  # noqa: E402

require_services()
try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    skip("pyatspi is not importable by %s (%s); Debian's python3-pyatspi provides it"
         % (sys.executable, error))

context = GLib.MainContext.default()
FIELD_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)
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


def check_screen(client, app, title):
    """Every row of the current screen as the bus shows it."""
    now = client.command("focus")["title"]
    check(now == title, "the screen should be %r, the client shows %r" % (title, now))
    rows = client.rows()
    pump()
    ok = wait_until(lambda: [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
                    == [r["label"] for r in rows if "field" not in r], 5, pump=pump)
    nodes = walk(app)
    buttons = [(n.name, n.description) for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    expected = [(r["label"], r["hint"]) for r in rows if "field" not in r]
    check(ok and buttons == expected,
          "%s: every button should be named by its label and described by its hint:\n"
          "  expected %r\n  found    %r" % (title, expected, buttons))
    fields = [n.name for n in nodes if n.getRole() in FIELD_ROLES]
    check(fields == [r["label"] for r in rows if "field" in r],
          "%s: every text field should be named by its label, found %r" % (title, fields))
    nameless = ["%s %r" % (n.getRoleName(), n.name) for n in nodes
                if n.getState().contains(pyatspi.STATE_FOCUSABLE) and not n.name.strip()]
    check(not nameless, "%s: every focusable object should have a name; nameless: %r"
          % (title, nameless))


def press(client, label):
    client.command("focusrow", label)
    return client.command("key", "Return")


def back(client):
    return client.command("key", "Escape")


def keeps(client, app, row, field, typed, messages, what):
    """The server's lists redraw the screen: the focus stays on `row`, `typed` stays."""
    client.command("focusrow", field)
    client.command("type", typed)
    client.command("focusrow", row)
    for i, message in enumerate(messages):
        answer = client.push(message)
        pump()
        now = focused(app)
        check(answer["name"] == row and [name for _, name, _ in now] == [row],
              "%s %d should leave the focus on %r; the client has %r, the bus says %r"
              % (what, i + 1, row, answer["name"], now))
    check(client.command("field", field)["field"] == typed,
          "%s should keep %r typed in %s" % (what, typed, field))


def friends(extra):
    return {"t": "friends", "list": [{"name": "huda", "disp": "هدى", "online": True}] + extra,
            "incoming": [{"name": "p%d" % i} for i in range(len(extra))], "outgoing": []}


with RoomClient(sys.argv[1]) as client:
    client.push({"t": "hello", "me": {"name": "salem", "coins": 30, "owner": True}})
    found = []
    if not wait_until(lambda: found.append(find_application("velmora-a11y-room-client"))
                      or found[-1] is not None, 10, pump=pump):
        fail("the client never appeared on the AT-SPI bus (is the bridge switched on?)")
    app = found[-1]

    press(client, "اللاعبون والأصدقاء")
    check_screen(client, app, "اللاعبون والأصدقاء")
    client.push(friends([{"name": "omar"}]))
    press(client, "الأصدقاء")
    check_screen(client, app, "الأصدقاء")
    keeps(client, app, "omar", "fname", "نا", [friends([{"name": "omar"}] * 1 + [{"name": "x%d" % i}
                                                       for i in range(k)]) for k in range(4)],
          "a friends list")
    back(client)
    press(client, "قائمة اللاعبين مرتبة")
    check_screen(client, app, "ترتيب اللاعبين")
    back(client)
    press(client, "ملف لاعب وإضافته صديقًا")
    check_screen(client, app, "الرسائل والملفات")
    inbox = [{"t": "inbox", "list": [{"from": "m%d" % j, "text": "س"} for j in range(k)]
              + [{"from": "huda", "disp": "هدى", "text": "مرحبا"}], "unread": 1}
             for k in range(4)]
    client.push(inbox[0])
    press(client, "رسائلي الخاصة")
    check_screen(client, app, "رسائلي")
    keeps(client, app, "هدى: مرحبا", "pmtext", "غدا", inbox, "an inbox")
    back(client)
    back(client)
    back(client)

    press(client, "الأندية")
    check_screen(client, app, "الأندية والإشعارات")
    press(client, "خطة الأسبوع")
    client.push({"t": "club", "club": {"plan": {"games": ["uno"]}}})
    check_screen(client, app, "خطة الأسبوع")
    back(client)
    press(client, "النادي جاهز لمباراة")
    check_screen(client, app, "النادي جاهز لمباراة")
    back(client)
    back(client)

    press(client, "المهام والهدايا")
    check_screen(client, app, "المهام والهدايا")
    client.push({"t": "stats", "totals": {"games": 2, "wins": 1},
                 "games": [{"game": "uno", "games": 2, "wins": 1}]})
    press(client, "إحصائياتي")
    check_screen(client, app, "إحصائياتي")
    back(client)
    press(client, "سجل المباريات")
    check_screen(client, app, "سجل المباريات")
    back(client)
    press(client, "المهام")
    client.push({"t": "missions", "list": [{"id": "d1", "kindAr": "يومية", "title": "العب",
                                            "progress": 1, "target": 3, "reward": 5}]})
    check_screen(client, app, "المهام")
    back(client)
    press(client, "استرداد كود هدية")
    check_screen(client, app, "استرداد كود هدية")
    back(client)
    back(client)

    press(client, "الحساب والإعدادات")
    check_screen(client, app, "الحساب والإعدادات")
    press(client, "المساعدة والاختصارات")
    check_screen(client, app, "المساعدة والاختصارات")
    back(client)
    back(client)

    users = [{"t": "admin_users", "users": [{"name": "salem", "owner": True}]
              + [{"name": "u%d" % j} for j in range(k)] + [{"name": "omar"}]} for k in range(4)]
    client.push(users[0])
    press(client, "لوحة تحكم المالك")
    check_screen(client, app, "لوحة تحكم المالك")
    keeps(client, app, "حذف حساب omar", "delname", "zz", users, "an account list")
    client.push({"t": "gifts", "list": [{"code": "AB12", "coins": 5, "uses": 0, "maxUses": 2,
                                         "active": True}]})
    press(client, "أكواد الهدايا")
    check_screen(client, app, "أكواد الهدايا")

if failures:
    fail("\n  ".join([""] + failures))
print("PASS: every screen of the player's own area named on the bus; focus and typed text kept "
      "through the server's lists")
