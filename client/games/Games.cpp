// SPDX-License-Identifier: GPL-3.0-or-later
#include "games/Games.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "base/Settings.h"
#include "common/GameTable.h"
#include "games/GameScreen.h"
#include "games/Vocabulary.h"
#include "net/Net.h"
#include "platform/PhysicalKey.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <array>

namespace velmora {

namespace {

const QString sentenceSeparator = QStringLiteral(". ");

// Two values of a key, compared as JSON; two missing values are equal.
bool sameValue(const J& a, const J& b, QStringView key)
{
    const Value* x = a.find(key);
    const Value* y = b.find(key);
    // At least one value is missing here, so a key that appeared or vanished between two views
    // counts as a change.
    if (!x || !y)
        return !x && !y;
    return *x == *y;
}

bool isGameScreen(const Screen* screen)
{
    // A null screen gives false, so callers can pass on what Ui returns without a check.
    return dynamic_cast<const GameScreen*>(screen) != nullptr;
}

// The games whose screens have no sound tour: those played by keys, but basketball.
bool withoutTour(QStringView id)
{
    static const std::array<QStringView, 8> ids{u"runworld",   u"carrace",   u"pingpong",
                                                u"kungfu",     u"wrestling", u"boxing",
                                                u"volleyball", u"darkmaze"};
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const J& emptyView()
{
    // Static because view() hands it out by reference.
    static const J empty;
    return empty;
}

} // namespace

// The definitions only keep a reference to the driver; none of them reads it while it is made.
Games::Games(AppModules& modules)
    : m_(modules), defs_(buildDefs(*this)), nextAlert_(modules.settings().flag(setting::nextAlert))
{}

Games::~Games() = default;

void Games::setNextAlert(bool on)
{
    // The member is what alertDue and the rows read; the setting only carries the choice to the
    // next driver, which loads it in its constructor.
    nextAlert_ = on;
    m_.settings().setFlag(setting::nextAlert, on);
}

// ---- the state ----

const J& Games::view() const
{
    // The reference points into state_, so it must not be kept across onState or reset. Row
    // callbacks that want the present view call view() again when pressed.
    return state_ ? state_->view : emptyView();
}

const QStringList& Games::names() const
{
    static const QStringList none;
    return state_ ? state_->names : none;
}

bool Games::validSeat(int seat) const
{
    return seat >= 0 && seat < names().size() && seat < maxSeats;
}

QString Games::nm(int seat) const
{
    // Tested before the list of names, so the player's own seat is spoken as "you" whatever name
    // it has. A seat out of range or with an empty name falls back to a general word for a player.
    if (isMe(seat))
        return QStringLiteral("أنت");
    if (validSeat(seat) && !names().at(seat).isEmpty())
        return names().at(seat);
    return QStringLiteral("لاعب");
}

QString Games::gameId() const
{
    const std::optional<RoomRecord>& room = m_.app().roomRecord();
    return room ? room->game : QString();
}

Def* Games::def() const
{
    // Null without a room and for a game that has no definition, so callers must test it before
    // use.
    return defs_.find(gameId());
}

// ---- speech, sound and moves ----

void Games::say(const QString& text, bool record)
{
    m_.ui().say(text, record);
}

void Games::play(const QString& sound)
{
    m_.sfx().play(sound);
}

// A pending choice is cleared before the refresh, so the rebuilt rows are the normal ones. With no
// choice pending, the rows are left for the next state message to rebuild.
void Games::send(const QString& type, const J& extra, const QString& sound)
{
    m_.net().send(type, extra);
    if (!sound.isEmpty())
        play(sound);
    // A choice left on screen after its move went would send the move again.
    if (std::exchange(mode, std::nullopt))
        refresh();
}

void Games::refresh()
{
    // Does nothing while another screen covers the game, so a state message does not rebuild the
    // screen on top.
    if (current())
        m_.ui().refresh();
}

QString Games::turnWords() const
{
    const std::optional<RoomRecord>& room = m_.app().roomRecord();
    // No room and a timer of 0 both leave the time out of the sentence; a timer of 30 adds the 30
    // seconds.
    const int seconds = room ? room->timer() : 0;
    if (seconds > 0)
        return fill(QStringLiteral("دورك. معك {seconds} ثانية"), {{u"seconds", seconds}});
    return QStringLiteral("دورك");
}

QString Games::statusText(const J& v) const
{
    Def* d = def();
    return d ? d->status(v) : QString();
}

bool Games::mineNow(const J& v) const
{
    Def* d = def();
    return d && d->mine(v);
}

QString Games::turnPart(const J& v) const
{
    if (mineNow(v))
        return turnWords();
    return QStringLiteral("الدور على ") + nm(v.integer(QStringLiteral("turn")));
}

Item Games::waitItem(const J& v, const QString& extra)
{
    // This row keeps a copy of the view it was built from and speaks that one's status, while
    // statusItem reads the view current at the press.
    return {QStringLiteral("انتظر دورك"),
            QStringLiteral("الدور على ") + nm(v.integer(QStringLiteral("turn"))) + extra,
            [this, v] { say(statusText(v), false); }};
}

Item Games::statusItem(const QString& label)
{
    return {label, {}, [this] { say(statusText(view()), false); }};
}

Item Games::back(const QString& label)
{
    return {label.isEmpty() ? QStringLiteral("رجوع") : label, {}, [this] {
                // Gives up the choice without sending a move; the refresh then brings the normal
                // rows back.
                mode.reset();
                refresh();
            }};
}

void Games::announceStatus()
{
    const J& v = view();
    if (v.isEmpty() || v.boolean(QStringLiteral("over")) || !current())
        return;
    say(turnPart(v) + sentenceSeparator + statusText(v), false);
}

// ---- one state message ----

void Games::onState(const J& m)
{
    std::optional<GameState> next = GameState::of(m);
    // A message that yields no state is dropped whole, leaving the present and previous states as
    // they were.
    if (!next)
        return;
    // The swap comes first because def(), names() and the turn checks below work from the new
    // state, while the old one stays in previous_ for comparison. On the first message prev is
    // null.
    previous_ = std::exchange(state_, std::move(next));
    const J* prev = previousView();
    const J& v = state_->view;
    m_.app().setState(J{{QStringLiteral("seat"), state_->seat},
                        {QStringLiteral("names"), m.list(QStringLiteral("names"))},
                        {QStringLiteral("view"), v}});

    Def* d = def();
    // Remembers whose turn it was, so the turn is announced only when it passes to the player.
    // Further views within the same turn stay quiet.
    const bool was = prev && mineNow(*prev);
    // Read before showGame can put the screen up. A game screen covered by another one still
    // counts as shown.
    const bool gameShown = shown();
    const bool isOver = v.boolean(QStringLiteral("over"));

    // Real-time games send many views a second: unless someone went out or the game ended,
    // the definition alone turns the view into sound.
    if (d && d->realtime && gameShown && prev && sameValue(*prev, v, u"out") &&
        sameValue(*prev, v, u"over") && !isOver) {
        // Returning here skips both the turn announcements and the rebuilding of the rows.
        d->onState(v);
        return;
    }
    if (!gameShown) {
        // The view that opens a game goes to showGame, or to newStart below, and is not passed to
        // the definition's onState.
        showGame(v, d);
        return;
    }
    // The table played again while the last result was still on screen.
    if (prev && prev->boolean(QStringLiteral("over")) && !isOver) {
        newStart(v, d);
        return;
    }
    // At most one of these three is announced for a view: the end outranks the turn, and the turn
    // outranks the early alert.
    if (isOver) {
        gameOver(v);
    } else if (mineNow(v) && !was) {
        play(QStringLiteral("turn"));
        say(turnWords());
    } else if (alertDue(prev, v, d)) {
        play(QStringLiteral("notify"));
        say(QStringLiteral("استعد. دورك بعد هذا الدور"));
    }
    if (d)
        d->onState(v);
    refresh();
}

QString Games::openingSentence(const J& v, const Def& d) const
{
    return d.first + sentenceSeparator + turnPart(v);
}

// Clears what belongs to one game but keeps state_, which already holds the new game's first view.
// Cancelling the delayed result keeps the last game's outcome from being spoken into the new one.
void Games::forgetGame()
{
    mode.reset();
    over = false;
    result_.cancel();
    heldByGame_.clear();
    // All definitions are told, not just the current one, because they live as long as the driver
    // and may still remember an earlier game.
    for (auto& [id, def] : defs_.entries())
        def->newGame();
}

void Games::showGame(const J& v, Def* d)
{
    // Comes before the screen is made, so a choice left from the last game cannot shape the new
    // rows.
    forgetGame();
    Ui& ui = m_.ui();
    ui.clearStack();
    ui.show(m_.makeScreen(ScreenId::game));
    play(QStringLiteral("whistle_start"));
    if (d)
        say(openingSentence(v, *d));
}

void Games::newStart(const J& v, Def* d)
{
    forgetGame();
    play(QStringLiteral("whistle_start"));
    if (d)
        say(openingSentence(v, *d));
    // The screen is kept from the last game, so its rows have to be rebuilt here; showGame makes a
    // new screen instead.
    refresh();
}

void Games::gameOver(const J& v)
{
    // Views of a finished game can keep arriving; only the first one plays the whistle and
    // schedules the result.
    if (over)
        return;
    over = true;
    const int winner = v.integer(QStringLiteral("winner"));
    const bool win = isMe(winner);
    // The sentence is composed now and copied into the callback, so a change of names during the
    // delay cannot alter it.
    const QString sentence = win ? QStringLiteral("مبروك! فزت وربحت عشر عملات")
                                 : QStringLiteral("انتهت اللعبة. فاز ") + nm(winner);
    play(QStringLiteral("whistle_end"));
    result_ = m_.clock().after(resultDelayMs, [this, win, sentence] {
        // The result is dropped if the player has left the game screen during the delay.
        if (!shown())
            return;
        play(win ? QStringLiteral("win") : QStringLiteral("lose"));
        say(sentence);
    });
}

bool Games::alertDue(const J* prev, const J& v, const Def* d) const
{
    if (!nextAlert_ || (d && d->realtime) || !prev || !v.has(QStringLiteral("turn")))
        return false;
    // Warns once per turn, when the turn moves to somebody else. A view that repeats the same turn
    // gives no second alert.
    if (sameValue(*prev, v, u"turn") || mineNow(v))
        return false;
    // With three seats and turn 2, (2 + 1) % 3 is 0, so the player in seat 0 is warned. Two seats
    // are excluded because there the other player's turn always comes right before one's own.
    const int seats = int(names().size());
    const int turn = v.integer(QStringLiteral("turn"));
    // The seat after the current one, whatever the direction of play.
    return seats > 2 && validSeat(turn) && (turn + 1) % seats == seat();
}

void Games::reset()
{
    mode.reset();
    over = false;
    result_.cancel();
    heldByGame_.clear();
    // Unlike forgetGame, this drops both states: view() becomes empty, rows() shows the loading
    // row, and the next message has no previous view. The definitions are not told here; showGame
    // does that when a game is next put up.
    state_.reset();
    previous_.reset();
}

// ---- the game screen ----

bool Games::current() const
{
    // True only for the screen on top, whereas shown() also searches the stack beneath it.
    return isGameScreen(m_.ui().current().get());
}

bool Games::shown() const
{
    if (current())
        return true;
    for (const auto& screen : m_.ui().stack()) {
        if (isGameScreen(screen.get()))
            return true;
    }
    return false;
}

QString Games::title() const
{
    // The definition's title comes first, then the name found for the game id, and last a general
    // word for a game.
    if (const Def* d = def())
        return d->title;
    if (const GameInfo* info = findGame(gameId()))
        return info->name.toString();
    return QStringLiteral("لعبة");
}

void Games::leave()
{
    // Only the request is sent; the state and the screen are left unchanged here.
    m_.net().send(QStringLiteral("leave"));
}

QList<Row> Games::rows()
{
    const J& v = view();
    Def* d = def();
    RowList r;
    const QString leaveHint = QStringLiteral("تغادر الغرفة ويأخذ بوت مكانك");
    // The early returns go from least known to most: no view yet, a view without a definition,
    // then a finished game. Past them, both a definition and a running game are certain.
    if (v.isEmpty()) {
        r.btn(QStringLiteral("جارٍ تحميل اللعبة..."), {}, [] {});
        return r.take();
    }
    if (!d) {
        r.btn(QStringLiteral("انسحاب من اللعبة"), leaveHint, [this] { leave(); });
        return r.take();
    }
    if (v.boolean(QStringLiteral("over"))) {
        const int winner = v.integer(QStringLiteral("winner"));
        r.btn(isMe(winner) ? QStringLiteral("فزت! تمت إضافة عشر عملات")
                           : QStringLiteral("انتهت اللعبة. فاز ") + nm(winner),
              {}, [this] { say(statusText(view()), false); });
        r.btn(QStringLiteral("العودة إلى الغرفة"), {}, [this] {
            over = false;
            m_.ui().show(m_.makeScreen(ScreenId::room));
        });
        r.btn(QStringLiteral("مغادرة الغرفة"), {}, [this] { leave(); });
        return r.take();
    }

    r.btn(QStringLiteral("وضعي أنا"), QStringLiteral("هل الدور عليك ثم حالة اللعبة"), [this] {
        const J& now = view();
        // A view without "turn" gets the status sentence alone, since a missing field would read
        // as seat 0.
        if (now.has(QStringLiteral("turn"))) {
            const int turn = now.integer(QStringLiteral("turn"));
            say(isMe(turn) ? QStringLiteral("دورك") : QStringLiteral("الدور على ") + nm(turn));
        }
        say(statusText(now), false);
    });
    // The returned list lives until the loop ends and nobody else needs it, so its strings and
    // functions are moved out.
    for (Item& item : d->items(v))
        r.btn(std::move(item.label), std::move(item.hint), std::move(item.fn));
    const QString id = gameId();
    r.btnIf(id == u"estate", QStringLiteral("خريطة اللوحة"),
            QStringLiteral("كل المربعات الأربعين: الرقم والمجموعة والمالك والسعر"),
            [this] { m_.net().send(QStringLiteral("boardmap")); });
    r.btn(QStringLiteral("تنبيه قرب دورك: ") +
              (nextAlert_ ? QStringLiteral("مفعّل") : QStringLiteral("متوقف")),
          QStringLiteral("يخبرك قبل دورك بدور واحد في الألعاب ذات الدور"), [this] {
              setNextAlert(!nextAlert_);
              // The label holds the on or off word from when it was built, so the rows must be
              // rebuilt after the change.
              refresh();
          });
    if (!withoutTour(id)) {
        const QList<TourEntry> tour = tourFor(id);
        // tourStep carries over between games whose tours may differ in length, so it is wrapped
        // here: step 7 in a tour of 5 gives entry 2, and the press then stores 3. The tour must
        // hold at least one entry, as its size is the divisor.
        const TourEntry entry = tour.at(tourStep % tour.size());
        // The entry is copied into the callback, so the press plays the very sound named in the
        // row's hint.
        r.btn(QStringLiteral("تعلّم الأصوات"), entry.name, [this, entry, size = tour.size()] {
            say(entry.name);
            play(entry.sound);
            tourStep = int((tourStep + 1) % size);
            refresh();
        });
    }
    r.btn(QStringLiteral("بطاقة اللعبة"),
          QStringLiteral("الاسم والنوع وعدد اللاعبين والهدف، مرسومة للعين ومسموعة للأذن"),
          [this] { m_.ui().show(m_.makeScreen(ScreenId::gameCard), true); });
    r.btn(QStringLiteral("كيف تلعب؟"), QStringLiteral("قوانين اللعبة"), [this, how = d->how] {
        say(how.isEmpty() ? QStringLiteral("لا يوجد شرح لهذه اللعبة بعد") : how, false);
    });
    r.btn(QStringLiteral("انسحاب من اللعبة"), leaveHint, [this] { leave(); });
    return r.take();
}

// ---- keys ----

int Games::virtualKey(const QKeyEvent& event)
{
    if (const int letter = physicalLetter(event))
        return letter; // Qt's letter codes are the upper-case letters, as the virtual keys
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    // The keypad has codes of its own: 5 gives 53 from the main row and 101 from the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? 96 : 48) + (key - Qt::Key_0);
    // Digit keys under an Arabic or Persian layout type their own digits.
    if (key >= 0x0660 && key <= 0x0669)
        return 48 + (key - 0x0660);
    // The second range of such digits maps to the main-row codes too, so 0x06F3 gives 51, with or
    // without the keypad flag.
    if (key >= 0x06F0 && key <= 0x06F9)
        return 48 + (key - 0x06F0);
    // F1 is 112 and the rest follow in order, so F5 gives 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        // 0 stands for a key without a code here; takeKey then leaves the event to others.
        return 0;
    }
}

bool Games::takeKey(const QKeyEvent& event)
{
    // Releases are not tracked, so a code stays in heldByGame_ after its key goes up. The next
    // fresh press settles it again before any repeats arrive.
    if (event.type() != QEvent::KeyPress || !current())
        return false;
    Def* d = def();
    // In a game without real-time play the keys are left for the rows and the window.
    if (!d || !d->realtime)
        return false;
    // The keypad flag rides on the arrows and digits of the keypad; it is no modifier.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        QGuiApplication::mouseButtons() != Qt::NoButton)
        return false;
    const int code = virtualKey(event);
    if (code == 0)
        return false;
    // A held key repeats; the game reacts to the press, and the repeats must not reach the
    // rows or the window's commands in its place.
    if (event.isAutoRepeat())
        return heldByGame_.contains(code);
    // The answer to the first press decides for its repeats: after a taken press they are
    // swallowed without reaching the definition, after a refused one they pass on as the press
    // did.
    const bool taken = d->key(code);
    if (taken)
        heldByGame_.insert(code);
    else
        heldByGame_.remove(code);
    return taken;
}

} // namespace velmora
