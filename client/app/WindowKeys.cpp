/*
 * Turns key presses in the window into commands. The constructor fills a table of key, modifiers
 * and action; eventFilter() lets each press through to judgement once, take() offers it to the
 * real-time hook, and handle() looks it up with match() and runs it. Actions that need a room go
 * through inRoom(), which speaks a refusal when there is none. Apart from the key path, each
 * redraw of the Ui calls keepFocusInWindow(), so that the window still has a focus to receive
 * keys.
 */
#include "app/WindowKeys.h"

#include "app/App.h"
#include "app/AppModules.h"
#include "net/Net.h"
#include "platform/PhysicalKey.h"
#include "sound/Music.h"
#include "sound/Sfx.h"
#include "ui/Format.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>

namespace velmora {

namespace {

const QString notInRoom = QStringLiteral("لست في غرفة");

// A text field of the window has the focus: letters type.
bool isTyping(const QWidget* window)
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // A field in another top-level window does not count, nor does a hidden one that still has the
    // focus; in both cases the letter commands stay active.
    return field && field->window() == window && field->isVisible();
}

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;

} // namespace

WindowKeys::WindowKeys(AppModules& modules) : m_(modules)
{
    connect(&modules.ui(), &Ui::redrawn, this, &WindowKeys::keepFocusInWindow);
    // These locals are references, so the lambdas that capture them by reference are bound to the
    // modules themselves and stay usable after the constructor returns. The modules must outlive
    // this object.
    AppModules& root = modules;
    Ui& ui = root.ui();
    App& app = root.app();
    Net& net = root.net();
    // A request with no connection to take it would vanish without a word: the network error
    // is spoken instead.
    auto send = [&app](const char* type) {
        // Only the pointer is captured, so type must be a string literal or otherwise outlive the
        // command.
        return [&app, type] { app.sendOnline(QString::fromLatin1(type)); };
    };

    add(QStringLiteral("back"), Qt::Key_Escape, none, false, [&ui] { ui.back(); });
    add(QStringLiteral("log"), Qt::Key_L, ctrl, false, [&app] { app.showLog(); });
    add(QStringLiteral("log2"), Qt::Key_T, ctrl, false, [&app] { app.showLog(); });
    add(QStringLiteral("quick"), Qt::Key_Q, ctrl, false, [&app] { app.showQuick(); });
    add(QStringLiteral("settings"), Qt::Key_F2, none, false, [&app] { app.showQuick(); });
    // Plain letters carry true for notWhileTyping, otherwise an S typed in a text field would
    // announce the status instead of being written.
    add(QStringLiteral("status"), Qt::Key_S, none, true, [&app] { app.announceStatus(); });
    add(QStringLiteral("status2"), Qt::Key_T, none, true, [&app] { app.announceStatus(); });
    add(QStringLiteral("sts"), Qt::Key_S, ctrl, false, [&app] { app.announceStatus(); });
    add(QStringLiteral("players"), Qt::Key_P, none, true, [&app] { app.announcePlayers(); });
    add(QStringLiteral("people"), Qt::Key_W, ctrl, false,
        [this, &ui] { inRoom([&ui](const RoomRecord& room) { ui.say(people(room), false); }); });
    add(QStringLiteral("coins"), Qt::Key_F1, none, false, [&ui, &net] {
        ui.say(fill(QStringLiteral("معك {n} عملة"),
                    {{u"n", net.me().integer(QStringLiteral("coins"))}}),
               false);
    });
    add(QStringLiteral("lb"), Qt::Key_F6, none, false, send("leaderboard"));
    add(QStringLiteral("vdn"), Qt::Key_F7, none, false, [this] { stepEffects(-1); });
    add(QStringLiteral("vup"), Qt::Key_F8, none, false, [this, &root] {
        stepEffects(1);
        // Played after the step, when both effect volumes already have their new level.
        root.sfx().play(QStringLiteral("click"));
    });
    add(QStringLiteral("mdn"), Qt::Key_F9, none, false, [this] { stepMusic(-1); });
    add(QStringLiteral("mup"), Qt::Key_F10, none, false, [this] { stepMusic(1); });
    add(QStringLiteral("help"), Qt::Key_F1, ctrl, false,
        [&root] { root.ui().show(root.makeScreen(ScreenId::help), true); });
    add(QStringLiteral("sendmsg"), Qt::Key_Return, ctrl, false, [this] { sendChatLine(); });
    // Shift+B types a capital letter too, so it waits while the player is typing.
    add(QStringLiteral("banned"), Qt::Key_B, shift, true, [this, &net] {
        inRoom([&net](const RoomRecord&) { net.send(QStringLiteral("banned")); });
    });
    add(QStringLiteral("streamplay"), Qt::Key_P, ctrl, false, [&app] { app.toggleStream(); });
    add(QStringLiteral("streamlink"), Qt::Key_U, ctrl, false, [this, &ui] {
        inRoom([&ui](const RoomRecord&) {
            // value() gives null when no field of that name is on screen; the player is then told
            // to open the room options first.
            if (QLineEdit* field = ui.inputs().value(QStringLiteral("stream"))) {
                field->setFocus(Qt::OtherFocusReason);
                ui.say(QStringLiteral("اكتب رابط البث ثم اضغط زر تعيين الرابط"), false);
            } else {
                ui.say(QStringLiteral("افتح خيارات الغرفة أولًا"), false);
            }
        });
    });
    add(QStringLiteral("leave"), Qt::Key_Q, none, true,
        [this, &net] { inRoom([&net](const RoomRecord&) { net.send(QStringLiteral("leave")); }); });
    add(QStringLiteral("vmic"), Qt::Key_F5, none, false, [&app, &ui, &net] {
        // The record is tested first because it is empty outside a room. Being outside a room and
        // being in one without voice lead to the same spoken hint.
        if (app.roomRecord() && app.roomRecord()->voiceMe.joined)
            net.send(QStringLiteral("voicemic"));
        else
            ui.say(QStringLiteral("لست في الدردشة الصوتية. اضغط Shift مع F5 للانضمام"), false);
    });
    add(QStringLiteral("vjoin"), Qt::Key_F5, shift, false, [this, &net] {
        inRoom([&net](const RoomRecord& room) {
            // One key both joins and leaves; the joined flag in the current record decides which
            // request goes out.
            net.send(room.voiceMe.joined ? QStringLiteral("voiceleave")
                                         : QStringLiteral("voicejoin"));
        });
    });
    add(QStringLiteral("vlist"), Qt::Key_M, ctrl, false, [this, &ui] {
        inRoom([&ui](const RoomRecord& room) { ui.say(voiceRoster(room), false); });
    });
    add(QStringLiteral("ping"), Qt::Key_F3, none, false, [this] { measureConnection(); });
    add(QStringLiteral("friends"), Qt::Key_F, ctrl, false, send("friends"));
    add(QStringLiteral("clubi"), Qt::Key_K, ctrl, false, send("clubinfo"));
    add(QStringLiteral("onl"), Qt::Key_O, ctrl, false, send("online"));
    // Three keys have two candidate commands; each runs the one nothing else reaches.
    add(QStringLiteral("whoami"), Qt::Key_B, ctrl, true, [&app] { app.whoAmI(); });
    add(QStringLiteral("inbox"), Qt::Key_H, ctrl, false, send("inbox"));
    add(QStringLiteral("screen"), Qt::Key_F4, none, true, [&ui] { ui.announceScreen(); });
}

WindowKeys::~WindowKeys() = default;

// Give each command its own pair of key and modifiers: match() returns the first hit, so a later
// duplicate would never run.
void WindowKeys::add(QString name, int key, Qt::KeyboardModifiers modifiers, bool notWhileTyping,
                     std::function<void()> run)
{
    commands_.append(Command{std::move(name), key, modifiers, notWhileTyping, std::move(run)});
}

// The pointer refers into commands_. It stays valid because only the constructor adds to the list.
const WindowKeys::Command* WindowKeys::match(const QKeyEvent& event) const
{
    // Masking drops the keypad flag. Ctrl with the numeric Enter arrives as Control plus Keypad
    // and is reduced to Control; with Enter folded into Return below, it selects "sendmsg".
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    int key = event.key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // A non-zero letter replaces the key reported by the event; zero leaves that key as it is, as
    // function keys and Escape need.
    if (const int letter = physicalLetter(event))
        key = letter;
    for (const Command& c : commands_) {
        // Modifiers must be equal, not merely included: Ctrl+Shift+L does not select the Ctrl+L
        // command.
        if (c.key == key && c.modifiers == mods)
            return &c;
    }
    return nullptr;
}

bool WindowKeys::handle(QKeyEvent& event)
{
    const Command* command = match(event);
    if (!command)
        return false;
    if (command->notWhileTyping && isTyping(m_.ui().window()))
        return false; // the letter goes to the field
    command->run();
    // The key counts as taken once its command has run, even if the command only spoke a refusal
    // such as not being in a room.
    return true;
}

// Returning true stops the event here; returning false lets it travel on to its receiver.
bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        // Any release clears the record, since a later press may be delivered in an event object
        // at the same address. The release itself is never consumed.
        judged_ = {};
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget* window = m_.ui().window();
    if (!window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A key from the window system reaches the window before the window picks the widget it
    // takes for its focus, so the keys are taken there and work whatever the focus is on: a
    // row just deleted, a hidden one, none at all. A press sent straight to a widget is taken
    // at that widget. Either way it is judged once, at its first stop: an unaccepted press
    // travels on to the parents.
    const bool atWindow = watched == static_cast<QObject*>(window->windowHandle());
    if (!atWindow) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Objects that are not widgets, and widgets of other top-level windows, keep their keys.
        if (!widget || widget->window() != window)
            return false;
        // The address alone does not identify a press, because memory is reused, so the time stamp
        // and key must agree as well.
        if (judged_.event == key && judged_.timestamp == key->timestamp() &&
            judged_.key == key->key())
            return false;
    }
    // Stored before the outcome is known, so a press that take() declines is not judged again at
    // the focus widget or its parents.
    judged_ = {key, key->timestamp(), key->key()};
    return take(*key);
}

bool WindowKeys::take(QKeyEvent& key)
{
    if (const auto& hook = m_.ui().realtimeKeyHook()) {
        // The hook sees only plain keys with no mouse button held. A numeric-pad key passes
        // because its flag is ignored, while Ctrl+P skips the hook and goes straight to the
        // commands. When the hook returns false, the key still gets its chance as a command.
        if (QApplication::mouseButtons() == Qt::NoButton &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && hook(&key))
            return true;
    }
    return handle(key);
}

void WindowKeys::keepFocusInWindow()
{
    // After a redraw with no row to focus, the focus would stay with a row that is going away
    // and the screen reader with a dead object: the window itself takes it, so its keys and
    // its name remain where the player is.
    QWidget* window = m_.ui().window();
    // While there is at least one row that can take the focus, nothing is done here.
    if (!window || !m_.ui().focusables().isEmpty())
        return;
    // This is the window's own record of its focus child, which exists even while another window
    // is active.
    QWidget* focus = window->focusWidget();
    if (focus && focus != window && focus->isVisible() && !m_.ui().focusables().contains(focus))
        return; // something of the window's own (not a row) holds it: leave it there
    window->setFocus(Qt::OtherFocusReason);
}

// fn runs before this returns and is not kept, so callers may capture by reference. It must not
// hold on to the record it is given.
void WindowKeys::inRoom(const std::function<void(const RoomRecord&)>& fn)
{
    const std::optional<RoomRecord>& room = m_.app().roomRecord();
    if (!room) {
        m_.ui().say(notInRoom, false);
        return;
    }
    fn(*room);
}

// Both effect volumes are set from the game volume. With game at 7 and interface at 3, a step up
// sets both to 8 and speaks 80 percent. At 10 a further step up stays at 10 and speaks 100.
void WindowKeys::stepEffects(int step)
{
    Sfx& sfx = m_.sfx();
    const int level = std::clamp(sfx.gameVol() + step, 0, 10);
    sfx.setGameVol(level);
    sfx.setUiVol(level);
    m_.ui().say(fill(QStringLiteral("مستوى المؤثرات {p} بالمئة"), {{u"p", level * 10}}), false);
}

void WindowKeys::stepMusic(int step)
{
    Music& music = m_.music();
    // The level stays within 0 to 10, and the current value is spoken even at an end: from 5 a
    // step down speaks 40 percent, and from 0 it speaks 0 again.
    const int level = std::clamp(music.level() + step, 0, 10);
    music.setLevel(level);
    m_.ui().say(fill(QStringLiteral("مستوى الموسيقى {p} بالمئة"), {{u"p", level * 10}}), false);
}

void WindowKeys::sendChatLine()
{
    Ui& ui = m_.ui();
    // Trimming makes a line of spaces count as empty, and the text is sent without its outer
    // spaces.
    const QString line = ui.field(QStringLiteral("msg")).trimmed();
    if (line.isEmpty()) {
        ui.say(QStringLiteral("اكتب الرسالة في خانة رسالة الغرفة أولًا"), false);
        return;
    }
    m_.net().send(QStringLiteral("chat"), J{{QStringLiteral("text"), line}});
    // Cleared only after the line has been handed to Net; the early return above leaves the field
    // untouched.
    if (QLineEdit* field = ui.inputs().value(QStringLiteral("msg")))
        field->clear();
    ui.say(QStringLiteral("أُرسلت الرسالة"), false);
}

// Two players and one spectator give the players joined by a comma, then a full stop and the
// spectators. Without spectators the second part is left out.
QString WindowKeys::people(const RoomRecord& room)
{
    QString text = QStringLiteral("اللاعبون: ") + room.players.join(QStringLiteral("، "));
    if (!room.specs.isEmpty())
        text += QStringLiteral(". المتفرجون: ") + room.specs.join(QStringLiteral("، "));
    return text;
}

QString WindowKeys::voiceRoster(const RoomRecord& room)
{
    const VoiceChannel& voice = room.voice;
    QStringList parts;
    parts.append(QStringLiteral("الدردشة الصوتية ") +
                 (voice.on ? QStringLiteral("متاحة للجميع")
                           : QStringLiteral("متوقفة. صاحب الغرفة فقط يتكلم")));
    if (voice.joined.isEmpty()) {
        parts.append(QStringLiteral("لا أحد في الدردشة الصوتية الآن"));
    } else {
        for (const int seat : voice.joined) {
            // The joined list holds seat numbers that index players. A seat with no player is
            // skipped, since at() must not be called out of range: with two players, seats 0 and 5
            // yield one entry.
            if (seat < 0 || seat >= room.players.size())
                continue;
            QString part = room.players.at(seat) + (voice.mic.contains(seat)
                                                        ? QStringLiteral(" يتكلم الآن")
                                                        : QStringLiteral(" لم يفتح الميكروفون"));
            // Muting is added to the microphone state rather than replacing it, so a seat can be
            // reported as both speaking and muted.
            if (voice.muted.contains(seat))
                part += QStringLiteral(" ومكتوم");
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(". "));
}

void WindowKeys::measureConnection()
{
    // Shared ownership keeps the timer alive until the reply comes, long after this function has
    // returned.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    Ui& ui = m_.ui();
    // Through the one HTTP client: its trusted certificates, its time-outs, no redirects.
    m_.net().http().get(
        QUrl(m_.net().base() + QStringLiteral("/ping")),
        [timer, &ui](const HttpResult& result) {
            // Read first, so that building and speaking the sentence does not add to the measured
            // time.
            const qint64 ms = timer->elapsed();
            // An answer with an error status is not reported as a time: status 204 speaks the
            // milliseconds, 503 speaks the failure.
            if (result.ok() && result.status < 400)
                ui.say(fill(QStringLiteral("زمن الاستجابة {ms} ملي ثانية"), {{u"ms", ms}}), false);
            else
                ui.say(QStringLiteral("تعذر قياس الاتصال"), false);
        },
        this);
}

} // namespace velmora
