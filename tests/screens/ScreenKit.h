// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/PlayStandIns.h"
#include "app/ServerSession.h"

#include <QLineEdit>
#include <QPushButton>

namespace velmora::test {

// A signed-in client on the lobby, connected over a real loopback WebSocket to the test
// server, with the game driver, voice chat and audio sharing replaced by stand-ins that note
// every call.
class Session
{
public:
    explicit Session(const QString& token = QStringLiteral("tok-rooms")) : play(s.t().app())
    {
        QObject::connect(&t().root->net(), &Net::message, [this](const J&) { ++handled; });
        t().secrets->values.insert(QStringLiteral("token"), token);
        t().app().start();
        // The lobby's first list, asked for again once the connection is open.
        open = QTest::qWaitFor([this] { return !s.server.received().isEmpty(); }, 5000);
        t().settle();
        t().clearNotes();
    }

    TestRoot& t() { return s.t(); }
    TestServer& server() { return s.server; }
    Ui& ui() { return t().ui(); }
    App& app() { return t().app(); }
    QString title() const { return s.title(); }

    // A message from the server, waited for until the client has handled it.
    bool push(const QString& json)
    {
        const int before = handled;
        s.server.push(json);
        const bool done = QTest::qWaitFor([&] { return handled > before; }, 5000);
        t().settle();
        return done;
    }

    bool hello(const QString& me)
    {
        return push(QStringLiteral(R"({"t":"hello","me":%1})").arg(me));
    }

    // What the server has received since the session opened, the opening list left out.
    QStringList received() const { return s.server.received().mid(1); }

    // Types into the field of key one character at a time, as a keyboard of any layout
    // delivers them (QTest's own typing knows Latin letters only).
    void type(const QString& key, const QString& text)
    {
        t().settle();
        QLineEdit* edit = ui().inputs().value(key);
        QVERIFY2(edit, qPrintable(QStringLiteral("the screen should have the field %1").arg(key)));
        edit->setFocus();
        typeHere(text);
    }

    // Types into whatever has the focus.
    static void typeHere(const QString& text)
    {
        for (const QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &release);
        }
        QApplication::processEvents();
    }
    void press(const QString& label) { s.press(label); }

    // The focusable of the row with this label (a button's label or a field's key).
    QWidget* row(const QString& labelOrKey)
    {
        t().settle();
        if (QLineEdit* field = ui().inputs().value(labelOrKey))
            return field;
        for (QWidget* w : ui().focusables()) {
            if (qobject_cast<QPushButton*>(w) && w->accessibleName() == labelOrKey)
                return w;
        }
        return nullptr;
    }

    QStringList labels()
    {
        QStringList out;
        for (const Row& row : ui().current()->rows())
            out.append(std::visit([](const auto& r) { return r.label; }, row));
        return out;
    }

    // Every row of the current screen as "label | hint | what pressing it did", each button
    // pressed in turn by Enter, as the player presses it. What a press did: the screen it
    // opened, the messages sent (exact JSON), what was spoken (unlogged ones marked), the sounds,
    // the calls into the game driver, voice chat or sharing, the links given to the browser.
    // After each press the screen is brought back and an armed confirmation disarmed. Text
    // fields read "[label] key".
    QStringList pressEveryRow()
    {
        const std::shared_ptr<Screen> screen = ui().current();
        const QList<Row> rows = screen->rows();
        QStringList out;
        int focusable = 0;
        for (const Row& row : rows) {
            if (const auto* input = std::get_if<Input>(&row)) {
                out.append(QStringLiteral("[%1] %2").arg(input->label, input->key));
                ++focusable;
                continue;
            }
            const Btn& button = std::get<Btn>(row);
            t().settle();
            QWidget* widget = ui().focusables().value(focusable++);
            if (!widget || widget->accessibleName() != button.label) {
                out.append(button.label + QStringLiteral(" | (no such button on the screen)"));
                continue;
            }
            t().clearNotes();
            play.calls.clear();
            t().opened.clear();
            widget->setFocus();
            t().press(Qt::Key_Return);
            t().settle();
            QStringList effect;
            const std::shared_ptr<Screen> now = ui().current();
            const QString opened = now != screen ? now->title() : QString();
            if (!opened.isEmpty())
                effect.append(QStringLiteral("open ") + opened);
            effect.append(t().sent);
            sent.append(t().sent);
            for (const Spoken& said : t().spoken) {
                // The new screen's own announcement goes with "open".
                if (!opened.isEmpty() && !said.recorded &&
                    (said.text == opened || said.text.startsWith(opened + QStringLiteral(". "))))
                    continue;
                effect.append((said.recorded ? QStringLiteral("say ") : QStringLiteral("say* ")) +
                              said.text);
            }
            for (const QString& sound : t().played) {
                // The framework's own sounds go with the screen changes they belong to.
                if (!QStringList{u"open"_qs, u"close"_qs, u"door"_qs, u"page"_qs}.contains(sound))
                    effect.append(QStringLiteral("sound ") + sound);
            }
            effect.append(play.calls);
            for (const QString& link : t().opened)
                effect.append(QStringLiteral("browser ") + link);
            out.append(button.label + QStringLiteral(" | ") + button.hint + QStringLiteral(" | ") +
                       (effect.isEmpty() ? QStringLiteral("nothing") : effect.join(u" + ")));
            restore(screen);
        }
        return out;
    }

    // Back to this screen, nothing armed.
    void restore(const std::shared_ptr<Screen>& screen)
    {
        Ui& u = ui();
        if (u.current() != screen) {
            if (u.stack().contains(screen)) {
                while (u.current() != screen)
                    u.back();
            } else {
                // Gone back from: pushed again over the screen it went back to.
                u.show(screen, true);
            }
        }
        app().disarm();
        t().settle();
        t().clearNotes();
    }

    ServerSession s;
    PlayStandIns play;
    int handled = 0;
    bool open = false;
    // Every message pressEveryRow made the client send, in order.
    QStringList sent;
};

// A comparison of two row tables that shows both in full when they differ.
inline bool sameRows(const QStringList& actual, const QStringList& expected)
{
    if (actual == expected)
        return true;
    QString text = QStringLiteral("rows differ\n-- actual:\n");
    for (const QString& line : actual)
        text += QStringLiteral("  ") + line + u'\n';
    text += QStringLiteral("-- expected:\n");
    for (const QString& line : expected)
        text += QStringLiteral("  ") + line + u'\n';
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        if (actual.value(i) != expected.value(i)) {
            text +=
                QStringLiteral("-- first difference at row %1:\n  actual:   %2\n  expected: %3\n")
                    .arg(i + 1)
                    .arg(actual.value(i), expected.value(i));
            break;
        }
    }
    qWarning().noquote() << text;
    return false;
}

} // namespace velmora::test
