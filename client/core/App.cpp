/*
 * Carries out the operations that screens and keys share: opening the first screen, returning to
 * the lobby, speaking about the player and the room, and starting or stopping the stream. The
 * player's record is read from Net and the room from room_ at the moment of the call, so nothing
 * is cached here but the stream flag. Results are spoken through Ui, which is reached by way of
 * Root.
 */
#include "core/App.h"

#include "core/Net.h"
#include "core/Root.h"
#include "core/StartScreen.h"
#include "platform/Browser.h"
#include "screens/ScreenFactory.h"
#include "shell/Format.h"
#include "shell/Ui.h"

namespace velmora {

App::App(Root& root, Browser& browser) : root_(root), browser_(browser) {}

void App::start()
{
    root_.ui().show(std::make_shared<StartScreen>(root_));
}

void App::toLobby()
{
    Ui& ui = root_.ui();
    // The old stack is dropped before the lobby goes up, and the list is requested last, once the
    // lobby is there to show it.
    ui.clearStack();
    ui.show(screens::lobby(root_));
    root_.net().send(QStringLiteral("list"));
}

void App::whoAmI()
{
    const J& me = root_.net().me();
    const QString name = me.str(QStringLiteral("name"));
    QString club = me.str(QStringLiteral("club"));
    QString shown = me.str(QStringLiteral("disp"));
    QString user = me.str(QStringLiteral("uname"));
    // A missing field reads as an empty string, so each gap gets its own substitute. A record
    // holding only the name "Sam" is spoken with Sam as both shown name and user name, and with 0
    // coins.
    if (club.isEmpty())
        club = QStringLiteral("لست في نادٍ");
    if (shown.isEmpty())
        shown = name;
    if (user.isEmpty())
        user = name;
    root_.ui().say(fill(QStringLiteral("أنت {shown}. اسم المستخدم @{user}. معك {coins} عملة. "
                                       "النادي: {club}"),
                        {{u"shown", shown},
                         {u"user", user},
                         {u"coins", me.integer(QStringLiteral("coins"))},
                         {u"club", club}}),
                   false);
}

void App::announcePlayers()
{
    if (!room_) {
        root_.ui().say(QStringLiteral("لست في غرفة"), false);
        return;
    }
    QStringList names;
    for (const Value& v : room_->list(QStringLiteral("players")))
        names.append(asStr(v));
    root_.ui().say(QStringLiteral("لاعبو الغرفة: ") + names.join(QStringLiteral("، ")), false);
}

void App::announceStatus()
{
    // The game driver speaks the turn and status of a running game; with no game on screen
    // there is nothing to say.
}

void App::toggleStream()
{
    Ui& ui = root_.ui();
    // Having no room and having a room without a link both end as an empty string, so one check
    // covers them.
    const QString link = room_ ? room_->str(QStringLiteral("stream")) : QString();
    if (link.isEmpty()) {
        ui.say(QStringLiteral("لا يوجد رابط بث في هذه الطاولة"));
        return;
    }
    // Stopping only clears the flag; the browser window is the player's to close, as the spoken
    // text says.
    if (streamPlaying_) {
        streamPlaying_ = false;
        ui.say(QStringLiteral("أوقفت البث عندك. أغلق نافذة المتصفح إن كانت مفتوحة"));
        return;
    }
    if (browser_.openWebLink(link)) {
        // Set only after the browser took the link, so a failed attempt can simply be repeated.
        streamPlaying_ = true;
        ui.say(QStringLiteral("شغلت البث في المتصفح"));
    } else {
        ui.say(QStringLiteral("تعذر فتح رابط البث"));
    }
}

} // namespace velmora
