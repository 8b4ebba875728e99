#include "app/App.h"

#include "base/BuildConfig.h"
#include "common/Catalogue.h"
#include "app/Hooks.h"
#include "screens/LoginScreen.h"
#include "net/Net.h"
#include "root/Root.h"
#include "base/Settings.h"
#include "platform/Browser.h"
#include "screens/ScreenFactory.h"
#include "app/Cats.h"
#include "ui/Format.h"
#include "ui/Ui.h"
#include "app/UpdateScreen.h"
#include "sound/Sfx.h"

namespace velmora {

namespace {

const QString listSeparator = QStringLiteral("، ");
const QString sentenceSeparator = QStringLiteral(". ");
const QString bannedText = QStringLiteral("تم حظر هذا الحساب ولا يمكنه دخول Velmora");

QString shownName(const Value& person)
{
    return Person::of(person).shown();
}

QStringList strings(const List& list)
{
    QStringList out;
    for (const Value& v : list)
        out.append(asStr(v));
    return out;
}

} // namespace

App::App(Root& root, Browser& browser)
    : root_(root), browser_(browser), tokens_(root.settings(), root.secrets())
{}

App::~App() = default;

void App::attach(GameDriver* games, VoiceChat* voice, AudioSharing* sharing)
{
    games_ = games;
    voice_ = voice;
    sharing_ = sharing;
}

void App::say(const QString& text, bool record)
{
    root_.ui().say(text, record);
}

// ---- start-up ----

void App::start()
{
    if (started_)
        return;
    started_ = true;
    Net& net = root_.net();
    connect(&net, &Net::message, this, &App::dispatch);
    connect(&net, &Net::refused, this, &App::onRefused);
    connect(&net, &Net::closed, this, &App::onClosed);
    connect(&net, &Net::opened, this, &App::onOpened);

    // The protected store answers asynchronously; should it not answer at all (a keyring
    // waiting on a prompt nobody sees), the player still gets a screen.
    tokenReadLimit_ = root_.clock().after(tokenReadLimitMs, [this] {
        const QString inClear = root_.settings().text(TokenStore::key).trimmed();
        showFirstScreen(inClear, !inClear.isEmpty());
    });
    tokens_.load([this](const QString& token, bool inClear) {
        tokenReadLimit_.cancel();
        showFirstScreen(token, inClear);
    });
}

void App::showFirstScreen(const QString& token, bool inClear)
{
    if (firstScreenShown_)
        return;
    firstScreenShown_ = true;
    if (!token.isEmpty()) {
        Net& net = root_.net();
        net.setToken(token);
        if (inClear)
            saveToken();
        net.connect();
        toLobby();
    } else {
        root_.ui().show(std::make_shared<LoginScreen>(root_));
    }
    // After the first screen, so that a notice found quickly still lands on top of it.
    checkUpdate();
}

void App::onRefused(int status)
{
    logout();
    say(status == 403 ? bannedText : QStringLiteral("انتهت الجلسة. سجّل الدخول من جديد"));
}

void App::onClosed()
{
    say(QStringLiteral("انقطع الاتصال. جارٍ إعادة المحاولة"));
}

// Whatever was asked before the connection opened was dropped, so the list on screen is asked
// for again on every opening, the first one after sign-in included.
void App::onOpened()
{
    const auto screen = root_.ui().current();
    if (!screen)
        return;
    const QString title = screen->title();
    if (title == QStringView(screens::title::lobby))
        root_.net().send(QStringLiteral("list"));
    else if (title == QStringView(screens::title::roomList))
        root_.net().send(QStringLiteral("list"), J{{QStringLiteral("watch"), watchMode}});
}

// ---- shared operations ----

void App::toLobby()
{
    Ui& ui = root_.ui();
    ui.clearStack();
    ui.show(screens::lobby(root_));
    root_.net().send(QStringLiteral("list"));
}

void App::logout()
{
    root_.net().logout();
    tokens_.forget();
    Ui& ui = root_.ui();
    ui.clearStack();
    ui.show(std::make_shared<LoginScreen>(root_));
}

void App::saveToken()
{
    tokens_.save(root_.net().token());
}

void App::whoAmI()
{
    const Me me = Me::of(root_.net().me());
    say(fill(QStringLiteral("أنت {shown}. اسم المستخدم @{user}. معك {coins} عملة. النادي: {club}"),
             {{u"shown", me.shown()},
              {u"user", me.uname.isEmpty() ? me.name : me.uname},
              {u"coins", me.coins},
              {u"club", me.club.isEmpty() ? QStringLiteral("لست في نادٍ") : me.club}}),
        false);
}

void App::announcePlayers()
{
    if (!room_) {
        say(QStringLiteral("لست في غرفة"), false);
        return;
    }
    say(QStringLiteral("لاعبو الغرفة: ") +
            strings(room_->list(QStringLiteral("players"))).join(listSeparator),
        false);
}

void App::announceStatus()
{
    // The game driver speaks the turn and status of a running game; without one there is
    // nothing to say.
    if (games_)
        games_->announceStatus();
}

void App::toggleStream()
{
    const QString link = room_ ? room_->str(QStringLiteral("stream")) : QString();
    if (link.isEmpty()) {
        say(QStringLiteral("لا يوجد رابط بث في هذه الطاولة"));
        return;
    }
    if (streamPlaying_) {
        streamPlaying_ = false;
        say(QStringLiteral("أوقفت البث عندك. أغلق نافذة المتصفح إن كانت مفتوحة"));
        return;
    }
    // The link comes from the room's owner: the browser helper opens http and https only.
    if (browser_.openWebLink(link)) {
        streamPlaying_ = true;
        say(QStringLiteral("شغلت البث في المتصفح"));
    } else {
        say(QStringLiteral("تعذر فتح رابط البث"));
    }
}

void App::checkUpdate()
{
    if (updateChecked_)
        return;
    updateChecked_ = true;
    updateDelay_ = root_.clock().after(updateCheckDelayMs, [this] {
        root_.net().get(
            QStringLiteral("/version"),
            [this](const J& reply) {
                const VersionReply v = VersionReply::of(reply);
                const bool needed =
                    v.code > 0 ? v.code > BUILD : v.code == 0 && newer(v.version, VERSION);
                if (!v.version.isEmpty() && needed)
                    showUpdate(v.version);
            },
            this);
    });
}

void App::showUpdate(const QString& version)
{
    root_.ui().show(std::make_shared<UpdateScreen>(root_, version), true);
}

bool App::newer(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    auto piece = [](const QStringList& pieces, qsizetype i) -> qint64 {
        if (i >= pieces.size())
            return 0;
        bool ok = false;
        const qint64 n = pieces.at(i).toLongLong(&ok);
        return ok ? n : 0;
    };
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 x = piece(left, i);
        const qint64 y = piece(right, i);
        if (x != y)
            return x > y;
    }
    return false;
}

void App::refreshIf(const QString& title)
{
    Ui& ui = root_.ui();
    if (const auto screen = ui.current(); screen && screen->title() == title)
        ui.refreshKeepingText();
}

// ---- messages ----

void App::dispatch(const J& m)
{
    switch (incomingOf(m.str(QStringLiteral("t")))) {
    case Incoming::hello:
        onHello(m);
        break;
    case Incoming::me:
    case Incoming::gift_redeemed:
        replaceMe(m);
        break;
    case Incoming::error:
        onError(m);
        break;
    case Incoming::event:
        root_.cats().fileEvent(m.str(QStringLiteral("text")));
        break;
    case Incoming::chat:
        root_.cats().fileChat(m.str(QStringLiteral("from")), m.str(QStringLiteral("text")));
        break;
    case Incoming::info:
        onInfo(m);
        break;
    case Incoming::friends:
        onFriends(m);
        break;
    case Incoming::freq:
        onFreq(m);
        break;
    case Incoming::unread:
        say(fill(QStringLiteral("لديك {count} رسالة جديدة"),
                 {{u"count", m.integer(QStringLiteral("count"))}}));
        break;
    case Incoming::notifcount:
        say(fill(QStringLiteral("لديك {count} إشعار جديد. افتح الإشعارات"),
                 {{u"count", m.integer(QStringLiteral("count"))}}),
            false);
        break;
    case Incoming::notifs:
        onNotifs(m);
        break;
    case Incoming::stats:
        onStats(m);
        break;
    case Incoming::history:
        onHistory(m);
        break;
    case Incoming::players:
        onPlayers(m);
        break;
    case Incoming::clubs_rank:
        onClubsRank(m);
        break;
    case Incoming::club:
        onClub(m);
        break;
    case Incoming::tables:
        tables_ = m.list(QStringLiteral("list"));
        refreshIf(QString::fromUtf16(screens::title::tables));
        break;
    case Incoming::admin_users:
        onAdminUsers(m);
        break;
    case Incoming::gifts:
        onGifts(m);
        break;
    case Incoming::gift_created:
        onGiftCreated(m);
        break;
    case Incoming::inbox:
        onInbox(m);
        break;
    case Incoming::bannedlist:
        onBannedList(m);
        break;
    case Incoming::rooms:
        rooms_ = m.list(QStringLiteral("rooms"));
        refreshIf(QString::fromUtf16(screens::title::lobby));
        refreshIf(QString::fromUtf16(screens::title::roomList));
        break;
    case Incoming::room:
        onRoom(m.obj(QStringLiteral("room")).value_or(J{}));
        break;
    case Incoming::spectating:
        watching_ = true;
        onRoom(m.obj(QStringLiteral("room")).value_or(J{}));
        break;
    case Incoming::left:
        onLeft();
        break;
    case Incoming::state:
        if (games_)
            games_->onState(m);
        break;
    case Incoming::vaudio:
        if (voice_)
            voice_->onAudio(m);
        break;
    case Incoming::voice_peers:
        if (voice_)
            voice_->onPeers(m);
        break;
    case Incoming::voice_peer_join:
        if (voice_)
            voice_->onPeerJoin(m.integer(QStringLiteral("seat"), -1));
        break;
    case Incoming::rtc:
        if (voice_)
            voice_->onMessage(m);
        break;
    case Incoming::banned:
        logout();
        say(bannedText);
        break;
    case Incoming::deleted:
        logout();
        say(QStringLiteral("تم حذف حسابك وبياناتك"));
        break;
    case Incoming::missions:
    case Incoming::other:
        // The current screen's own.
        break;
    }
    // The screen current now, which the handling may just have shown.
    if (const std::shared_ptr<Screen> screen = root_.ui().current())
        screen->onMessage(m);
}

void App::onHello(const J& m)
{
    Net& net = root_.net();
    const J before = net.me();
    const bool hadRecord = !before.isEmpty();
    const J me = m.obj(QStringLiteral("me")).value_or(J{});
    net.setMe(me);
    root_.ui().setCoins(me.integer(QStringLiteral("coins")));
    if (!hadRecord)
        return;
    Sfx& sfx = root_.sfx();
    if (me.integer(QStringLiteral("wins")) > before.integer(QStringLiteral("wins")))
        sfx.play(QStringLiteral("applause"));
    const int coins = me.integer(QStringLiteral("coins"));
    const int coinsBefore = before.integer(QStringLiteral("coins"));
    if (coins > coinsBefore)
        sfx.play(QStringLiteral("coins"));
    else if (coins < coinsBefore)
        sfx.play(QStringLiteral("coins_spend"));
}

// The record and the coins label follow every message that carries the record, whatever
// screen is current; a message without one leaves both as they were.
void App::replaceMe(const J& m)
{
    const std::optional<J> me = m.obj(QStringLiteral("me"));
    if (!me)
        return;
    root_.net().setMe(*me);
    root_.ui().setCoins(me->integer(QStringLiteral("coins")));
}

void App::onError(const J& m)
{
    root_.sfx().play(QStringLiteral("error"));
    say(errText(m.str(QStringLiteral("msg"))));
}

void App::onInfo(const J& m)
{
    say(strings(m.list(QStringLiteral("lines"))).join(sentenceSeparator));
}

void App::onFriends(const J& m)
{
    friendList_ = m.list(QStringLiteral("list"));
    friendIn_ = m.list(QStringLiteral("incoming"));
    friendOut_ = m.list(QStringLiteral("outgoing"));
    QStringList parts;
    if (!friendIn_.empty()) {
        QStringList names;
        for (const Value& person : friendIn_)
            names.append(shownName(person));
        parts.append(QStringLiteral("طلبات صداقة بانتظارك: ") + names.join(listSeparator));
    }
    if (friendList_.empty()) {
        parts.append(QStringLiteral("قائمة الأصدقاء فارغة"));
    } else {
        QStringList entries;
        for (const Value& entry : friendList_) {
            const Person person = Person::of(entry);
            entries.append(person.shown() +
                           (person.online ? QStringLiteral(" متصل") : QStringLiteral(" غير متصل")));
        }
        parts.append(QStringLiteral("الأصدقاء: ") + entries.join(listSeparator));
    }
    say(parts.join(sentenceSeparator));
    refreshIf(QString::fromUtf16(screens::title::friends));
}

void App::onFreq(const J& m)
{
    root_.sfx().play(QStringLiteral("notify"));
    say(QStringLiteral("طلب صداقة من ") + m.str(QStringLiteral("from")));
    root_.net().send(QStringLiteral("friends"));
}

void App::onNotifs(const J& m)
{
    const List list = m.list(QStringLiteral("list"));
    if (list.empty()) {
        say(QStringLiteral("لا توجد إشعارات"));
        return;
    }
    QStringList texts;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        texts.append(asJ(*it).str(QStringLiteral("text")));
    say(texts.join(sentenceSeparator));
}

void App::onStats(const J& m)
{
    statsTotals_ = m.obj(QStringLiteral("totals")).value_or(J{});
    statsGames_ = m.list(QStringLiteral("games"));
    const int games = statsTotals_.integer(QStringLiteral("games"));
    QString text =
        games == 0
            ? QStringLiteral("لم تلعب مباراة بعد")
            : fill(QStringLiteral("{games} مباراة، و{wins} فوز"),
                   {{u"games", games}, {u"wins", statsTotals_.integer(QStringLiteral("wins"))}});
    QStringList parts;
    for (const Value& v : statsGames_) {
        const J entry = asJ(v);
        parts.append(fill(QStringLiteral("{name}، {wins} فوز من {games}"),
                          {{u"name", gameName(entry.str(QStringLiteral("game")))},
                           {u"wins", entry.integer(QStringLiteral("wins"))},
                           {u"games", entry.integer(QStringLiteral("games"))}}));
    }
    if (!parts.isEmpty())
        text += sentenceSeparator + parts.join(sentenceSeparator);
    say(text);
    refreshIf(QString::fromUtf16(screens::title::stats));
}

void App::onHistory(const J& m)
{
    history_ = m.list(QStringLiteral("list"));
    if (history_.empty()) {
        say(QStringLiteral("لا توجد مباريات في سجلك بعد"));
    } else {
        QStringList matches;
        for (size_t i = 0; i < history_.size() && i < 10; ++i) {
            const J match = asJ(history_[i]);
            matches.append(gameName(match.str(QStringLiteral("game"))) + listSeparator +
                           (match.boolean(QStringLiteral("won")) ? QStringLiteral("فوز")
                                                                 : QStringLiteral("خسارة")));
        }
        say(fill(QStringLiteral("آخر {n} مباراة. {matches}"),
                 {{u"n", qint64(history_.size())}, {u"matches", matches.join(sentenceSeparator)}}));
    }
    refreshIf(QString::fromUtf16(screens::title::history));
}

void App::onPlayers(const J& m)
{
    const List list = m.list(QStringLiteral("list"));
    if (list.empty()) {
        say(QStringLiteral("لا يوجد لاعبون"));
        return;
    }
    const QString sort = m.str(QStringLiteral("sort"));
    QString label = QStringLiteral("الاسم، والمتصلون أولًا");
    if (sort == u"coins")
        label = QStringLiteral("العملات");
    else if (sort == u"wins")
        label = QStringLiteral("الفوز");
    else if (sort == u"games")
        label = QStringLiteral("عدد الألعاب");
    QStringList parts;
    for (size_t i = 0; i < list.size() && i < 20; ++i) {
        const J person = asJ(list[i]);
        parts.append(
            (person.boolean(QStringLiteral("online")) ? QStringLiteral("متصل، ") : QString()) +
            fill(QStringLiteral("{name}، {coins} عملة، {wins} فوز"),
                 {{u"name", person.str(QStringLiteral("name"))},
                  {u"coins", person.integer(QStringLiteral("coins"))},
                  {u"wins", person.integer(QStringLiteral("wins"))}}));
    }
    say(fill(QStringLiteral("مرتبة بـ{label}. {total} لاعب. {parts}"),
             {{u"label", label},
              {u"total", m.integer(QStringLiteral("total"))},
              {u"parts", parts.join(sentenceSeparator)}}));
}

void App::onClubsRank(const J& m)
{
    const List list = m.list(QStringLiteral("list"));
    if (list.empty()) {
        say(QStringLiteral("لا توجد أندية بعد"));
        return;
    }
    QStringList entries;
    for (const Value& v : list) {
        const J club = asJ(v);
        entries.append(fill(QStringLiteral("{name}، {pts} نقطة من {matches} مباراة"),
                            {{u"name", club.str(QStringLiteral("name"))},
                             {u"pts", club.integer(QStringLiteral("pts"))},
                             {u"matches", club.integer(QStringLiteral("matches"))}}));
    }
    say(entries.join(sentenceSeparator));
}

void App::onClub(const J& m)
{
    const std::optional<J> club = m.obj(QStringLiteral("club"));
    if (!club)
        return;
    clubPlan_.clear();
    const J plan = club->obj(QStringLiteral("plan")).value_or(J{});
    for (const Value& game : plan.list(QStringLiteral("games"))) {
        if (const QString* id = game.string())
            clubPlan_.append(*id);
    }
}

void App::onAdminUsers(const J& m)
{
    adminUsers_ = m.list(QStringLiteral("users"));
    refreshIf(QString::fromUtf16(screens::title::admin));
    say(fill(QStringLiteral("المسجلون {n}"), {{u"n", qint64(adminUsers_.size())}}));
}

void App::onGifts(const J& m)
{
    gifts_ = m.list(QStringLiteral("list"));
    refreshIf(QString::fromUtf16(screens::title::adminGifts));
    say(fill(QStringLiteral("الأكواد المنشأة {n}"), {{u"n", qint64(gifts_.size())}}));
}

void App::onGiftCreated(const J& m)
{
    const QString code = m.obj(QStringLiteral("gift")).value_or(J{}).str(QStringLiteral("code"));
    QString site = QString::fromUtf16(build::siteUrl);
    while (site.endsWith(u'/'))
        site.chop(1);
    // The code is spoken as it is, Latin digits included: the player may have to type it.
    say(fill(QStringLiteral("أُنشئ الكود {code}. رابط الهدية {link}"),
             {{u"code", code}, {u"link", site + QStringLiteral("/gift?code=") + code}}));
    root_.net().send(QStringLiteral("gift_list"));
}

void App::onInbox(const J& m)
{
    inbox_ = m.list(QStringLiteral("list"));
    announcements_ = m.list(QStringLiteral("announcements"));
    if (inbox_.empty()) {
        say(QStringLiteral("لا توجد رسائل"));
    } else {
        QString text = fill(QStringLiteral("لديك {n} رسالة"), {{u"n", qint64(inbox_.size())}});
        const int unread = m.integer(QStringLiteral("unread"));
        if (unread > 0)
            text += fill(QStringLiteral("، منها {unread} جديدة"), {{u"unread", unread}});
        say(text);
    }
    refreshIf(QString::fromUtf16(screens::title::inbox));
}

void App::onBannedList(const J& m)
{
    const QStringList names = strings(m.list(QStringLiteral("list")));
    say(names.isEmpty() ? QStringLiteral("لا يوجد محظورون في هذه الغرفة")
                        : QStringLiteral("المحظورون: ") + names.join(listSeparator));
}

void App::onLeft()
{
    if (sharing_ && sharing_->sharing())
        sharing_->stop();
    watching_ = false;
    room_.reset();
    state_.reset();
    if (games_)
        games_->reset();
    toLobby();
}

void App::onRoom(const J& r)
{
    room_ = r;
    const J voiceMe = r.obj(QStringLiteral("voiceMe")).value_or(J{});
    const bool inVoice = voiceMe.boolean(QStringLiteral("joined"));

    // Joins voice at once on entering a room when the player asked for it, once per run.
    if (!autoVoiceDone_ && root_.cats().autoVoice() && !inVoice) {
        autoVoiceDone_ = true;
        root_.net().send(QStringLiteral("voicejoin"));
    }

    if (inVoice) {
        if (voice_) {
            QList<int> seats;
            const J voice = r.obj(QStringLiteral("voice")).value_or(J{});
            for (const Value& seat : voice.list(QStringLiteral("joined"))) {
                if (seat.isNumeric())
                    seats.append(asInt(seat));
            }
            voice_->sync(seats, voiceMe.integer(QStringLiteral("seat"), -1));
            voice_->setMic(voiceMe.boolean(QStringLiteral("mic")));
        }
    } else {
        if (voice_ && voice_->joined())
            voice_->stop();
        if (sharing_ && sharing_->sharing())
            sharing_->stop();
    }

    Ui& ui = root_.ui();
    const auto screen = ui.current();
    if (screen && screen->title() == QStringView(screens::title::room)) {
        ui.refreshKeepingText();
        return;
    }
    if (games_ && games_->gameScreenCurrent())
        return;
    // A started room with a known state leaves the game driver to show the game.
    if (!r.boolean(QStringLiteral("started")) || !state_) {
        ui.clearStack();
        ui.show(screens::room(root_));
    }
}

} // namespace velmora
