// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A client set up to play: a fresh composition root whose time moves by hand, a sound index
// holding every game sound, and one ordered record of what the player meets — screens shown
// and redrawn, speech (logged or not), sounds and the JSON sent — as JSON views are fed in as
// text through the controller.
#include "support/TestRoot.h"

#include "app/App.h"
#include "common/Clock.h"
#include "games/Def.h"
#include "games/Games.h"
#include "net/Net.h"
#include "root/Root.h"
#include "ui/Ui.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velmora::test {

class GameKit
{
public:
    static inline const QStringList sounds{
        QStringLiteral("open"),          QStringLiteral("close"),       QStringLiteral("page"),
        QStringLiteral("door"),          QStringLiteral("click"),       QStringLiteral("error"),
        QStringLiteral("notify"),        QStringLiteral("turn"),        QStringLiteral("place"),
        QStringLiteral("draw"),          QStringLiteral("shuffle"),     QStringLiteral("dice"),
        QStringLiteral("move"),          QStringLiteral("coin"),        QStringLiteral("hit"),
        QStringLiteral("goal"),          QStringLiteral("danger"),      QStringLiteral("power"),
        QStringLiteral("whistle_start"), QStringLiteral("whistle_end"), QStringLiteral("win"),
        QStringLiteral("lose")};

    explicit GameKit(const std::function<void(RootOptions&)>& configure = {})
        : t(true, [this, &configure](RootOptions& options) {
              QFile index(sounds_.filePath(QStringLiteral("index.txt")));
              index.open(QIODevice::WriteOnly);
              for (const QString& e : sounds)
                  index.write((e + QStringLiteral(" ") + e + QStringLiteral("_0\n")).toUtf8());
              index.close();
              options.soundsRoot = sounds_.path() + QStringLiteral("/");
              auto manual = std::make_unique<ManualClock>();
              clock = manual.get();
              options.clock = std::move(manual);
              if (configure)
                  configure(options);
          })
    {
        QObject::connect(&t.ui(), &Ui::said, [this](const QString& text, bool logged) {
            note((logged ? QStringLiteral("said: ") : QStringLiteral("said (not logged): ")) +
                 text);
        });
        QObject::connect(&t.root->sfx(), &Sfx::played,
                         [this](const QString& event, const QString&) {
                             note(QStringLiteral("played: ") + event);
                         });
        QObject::connect(&t.root->net(), &Net::sent,
                         [this](const QString& text) { note(QStringLiteral("sent: ") + text); });
        QObject::connect(&t.ui(), &Ui::redrawn, [this] {
            const std::shared_ptr<Screen> now = t.ui().current();
            const QString title = now ? now->title() : QString();
            note((now == lastDrawn_ ? QStringLiteral("redrawn: ") : QStringLiteral("shown: ")) +
                 title);
            lastDrawn_ = now;
        });
    }

    Games& games() { return t.root->games(); }
    Ui& ui() { return t.ui(); }

    void note(const QString& line) { record.append(line); }
    void clear() { record.clear(); }

    // One server message, as text, through the controller.
    void dispatch(const QString& json)
    {
        t.app().dispatch(asJ(Json::parse(json)));
        QApplication::processEvents();
    }

    // The room record of a game; the room screen is shown as for a room that waits to start.
    void room(const QString& game, int timer = 0,
              const QString& players = QStringLiteral(R"(["سارة","علي","منى","هدى"])"))
    {
        dispatch(QStringLiteral(R"({"t":"room","room":{"id":"r1","game":"%1","opts":{"timer":%2},)"
                                R"("players":%3,"started":false}})")
                     .arg(game)
                     .arg(timer)
                     .arg(players));
    }

    // A `state` message for seat `seat` of a table with these names.
    void state(int seat, const QString& view,
               const QString& names = QStringLiteral(R"(["سارة","علي","منى","هدى"])"))
    {
        dispatch(QStringLiteral(R"({"t":"state","seat":%1,"names":%2,"view":%3})")
                     .arg(seat)
                     .arg(names, view));
    }

    void advance(qint64 ms)
    {
        clock->advance(ms);
        QApplication::processEvents();
    }

    // The rows of the current screen as the window shows them: "label | hint", or the label
    // alone when the hint is empty.
    QStringList rows()
    {
        QStringList out;
        for (QWidget* w : t.ui().focusables()) {
            const QString hint = w->accessibleDescription();
            out.append(hint.isEmpty() ? w->accessibleName()
                                      : w->accessibleName() + QStringLiteral(" | ") + hint);
        }
        return out;
    }

    QStringList labels()
    {
        QStringList out;
        for (QWidget* w : t.ui().focusables())
            out.append(w->accessibleName());
        return out;
    }

    // The definition's own rows: those between the head row and the alert switch.
    QStringList gameRows()
    {
        const QStringList all = rows();
        qsizetype from = -1, to = all.size();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].startsWith(QStringLiteral("وضعي أنا")))
                from = i;
            else if (all[i].startsWith(QStringLiteral("تنبيه قرب دورك")) ||
                     all[i].startsWith(QStringLiteral("خريطة اللوحة")))
                to = std::min(to, i);
        }
        return from < 0 ? all : all.mid(from + 1, to - from - 1);
    }

    QString title()
    {
        const auto screen = t.ui().current();
        return screen ? screen->title() : QString();
    }

    // Moves the focus to the row with this label and presses Enter on it, as the player does.
    bool press(const QString& label)
    {
        for (QWidget* w : t.ui().focusables()) {
            if (w->accessibleName() == label && qobject_cast<QPushButton*>(w)) {
                w->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(w, Qt::Key_Return);
                QApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    // A key press and release to whatever has the focus.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { t.press(key, mods); }

    QTemporaryDir sounds_;
    ManualClock* clock = nullptr;
    TestRoot t;
    QStringList record;

private:
    std::shared_ptr<Screen> lastDrawn_;
};

// A definition of the test's own, for the paths no game built yet takes (real time, keys, a
// game without rows): it notes what the driver asks of it in the kit's record.
class ProbeDef final : public Def
{
public:
    ProbeDef(Games& games, GameKit& kit, QString title, bool realtime, QList<int> takes = {})
        : Def(games, {std::move(title), QStringLiteral("بدأت التجربة"), {}, realtime}), kit_(kit),
          takes_(std::move(takes))
    {}

    QList<Item> items(const J& v) override
    {
        return {
            {QStringLiteral("صف ") + QString::number(v.integer(QStringLiteral("n"))), {}, [] {}},
            {QStringLiteral("صف ثان"), {}, [] {}}};
    }
    QString status(const J& v) override
    {
        return QStringLiteral("حالة ") + QString::number(v.integer(QStringLiteral("n")));
    }
    void onState(const J& v) override
    {
        kit_.note(QStringLiteral("onState ") + QString::number(v.integer(QStringLiteral("n"))));
    }
    bool key(int code) override
    {
        kit_.note(QStringLiteral("key ") + QString::number(code));
        return takes_.contains(code);
    }
    void newGame() override { kit_.note(QStringLiteral("newGame")); }

private:
    GameKit& kit_;
    QList<int> takes_;
};

} // namespace velmora::test
