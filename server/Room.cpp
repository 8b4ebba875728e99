// SPDX-License-Identifier: GPL-3.0-or-later
#include "Room.h"

#include "Hub.h"
#include "Log.h"
#include "RoomOptions.h"
#include "Text.h"

#include "common/ErrorTable.h"
#include "common/GameTable.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace velmora::server {

namespace {

// The form in which names are compared: lookups and skip_ use it, so two spellings with the same
// key count as one name.
QString key(const QString& name)
{
    return text::key(name);
}

List strings(const QStringList& values)
{
    List out;
    for (const QString& v : values)
        out.emplace_back(v);
    return out;
}

// A voice frame is 960 µ-law bytes; anything much larger is not one.
constexpr qsizetype maxVoiceFrameChars = 4096;
constexpr int maxChatChars = 500;

bool knownCode(const QString& code)
{
    for (const CodeText& e : ERR) {
        if (e.code == code)
            return true;
    }
    return false;
}

} // namespace

// opts_ is built from game_, since the parameter has been moved from by then. Members are
// initialised in the order the class declares them, so game_ has to be declared before opts_.
Room::Room(Hub& hub, QString id, QString code, QString game, int seats, bool isPrivate)
    : hub_(hub), id_(std::move(id)), code_(std::move(code)), game_(std::move(game)), seats_(seats),
      private_(isPrivate), opts_(roomOptions::defaults(game_))
{}

Room::~Room() = default;

// Lookups

Member* Room::find(qint64 account)
{
    // Bots are passed over, so account 0 does not find one. The pointer leads into players_ or
    // specs_ and is stale once that list has an entry inserted or erased.
    for (Member& m : players_) {
        if (!m.bot() && m.account == account)
            return &m;
    }
    for (Member& m : specs_) {
        if (m.account == account)
            return &m;
    }
    return nullptr;
}

const Member* Room::find(qint64 account) const
{
    return const_cast<Room*>(this)->find(account);
}

bool Room::hasMember(qint64 account) const
{
    return account != 0 && find(account) != nullptr;
}

int Room::seatOf(qint64 account) const
{
    // 0 stands for nobody, and must not be matched against the seats of bots, which are made
    // without an account.
    if (account == 0)
        return -1;
    for (size_t i = 0; i < players_.size(); ++i) {
        if (players_[i].account == account)
            return int(i);
    }
    return -1;
}

int Room::seatNamed(const QString& name) const
{
    const QString k = key(name.trimmed());
    for (size_t i = 0; i < players_.size(); ++i) {
        if (key(players_[i].name) == k)
            return int(i);
    }
    return -1;
}

// Players are searched before spectators, bots included. As with find, the pointer does not
// survive a change to the lists.
Member* Room::memberNamed(const QString& name)
{
    const QString k = key(name.trimmed());
    for (Member& m : players_) {
        if (key(m.name) == k)
            return &m;
    }
    for (Member& m : specs_) {
        if (key(m.name) == k)
            return &m;
    }
    return nullptr;
}

QString Room::hostName() const
{
    const Member* h = find(host_);
    return h ? h->name : QString();
}

QStringList Room::playerNames() const
{
    QStringList out;
    for (const Member& m : players_)
        out.append(m.name);
    return out;
}

// Decides whether the room lives on. Bots and plain spectators do not keep it open, but a player
// who sits out this round does, because gameOver can give that player a seat again.
bool Room::empty() const
{
    for (const Member& m : players_) {
        if (!m.bot())
            return false;
    }
    for (const Member& m : specs_) {
        if (m.sitsOut)
            return false;
    }
    return true;
}

// Being in voice is required and a mute wins over the rest: with voiceOn_ false, a granted member
// who is muted still cannot speak. Whether the microphone is open is a separate matter, kept in
// mic.
bool Room::canSpeak(const Member& m) const
{
    return m.voice && !m.muted && (voiceOn_ || isHost(m.account) || m.allowed);
}

QString Room::nextBotName() const
{
    // Takes the lowest free number: with bots 1 and 3 at the table the next is 2. The loop ends
    // because players_ is finite.
    for (int n = 1;; ++n) {
        const QString name = u"بوت "_s + text::arNum(n);
        bool used = false;
        for (const Member& m : players_)
            used = used || m.name == name;
        if (!used)
            return name;
    }
}

// What members are told

J Room::record(qint64 viewer) const
{
    // The record is built per viewer: voiceMe describes the one who asks, the rest is the same for
    // the whole room. cmute, joined, muted and req hold seat numbers, so spectators do not appear
    // in them, while skip and mods hold names.
    List players, specs, seats, skip, mods, cmute, joined, muted, req;
    for (size_t i = 0; i < players_.size(); ++i) {
        const Member& p = players_[i];
        players.emplace_back(p.name);
        if (p.chatMuted)
            cmute.emplace_back(int(i));
        if (p.voice)
            joined.emplace_back(int(i));
        if (p.muted)
            muted.emplace_back(int(i));
        if (!p.bot() && skip_.contains(key(p.name)))
            skip.emplace_back(p.name);
        if (!p.bot() && mods_.contains(p.account))
            mods.emplace_back(p.name);
    }
    for (const Member& s : specs_) {
        specs.emplace_back(s.name);
        if (mods_.contains(s.account))
            mods.emplace_back(s.name);
    }
    // Padded to the size of the table: two players at four seats give two names and two empty
    // strings.
    for (int i = 0; i < seats_; ++i)
        seats.emplace_back(i < int(players_.size()) ? players_[size_t(i)].name : QString());
    // Requests are kept by account and turned into seats here, because seats shift when players
    // leave or the owner moves to the front; an account without a seat is left out.
    for (const qint64 a : voiceReq_) {
        const int seat = seatOf(a);
        if (seat >= 0)
            req.emplace_back(seat);
    }
    J voice{{u"joined"_s, joined}, {u"on"_s, voiceOn_}, {u"muted"_s, muted}, {u"req"_s, req}};
    if (const Member* sharer = find(sharer_); sharer && sharer_ != 0)
        voice.put(u"share"_s, J{{u"name"_s, sharer->shown}});
    const Member* me = find(viewer);
    J voiceMe{{u"joined"_s, me && me->voice},
              {u"mic"_s, me && me->mic},
              {u"canSpeak"_s, me && canSpeak(*me)},
              {u"allowed"_s, me && me->allowed},
              {u"seat"_s, seatOf(viewer)}};
    return J{{u"id"_s, id_},
             {u"game"_s, game_},
             {u"opts"_s, opts_},
             {u"host"_s, hostName()},
             {u"players"_s, players},
             {u"max"_s, seats_},
             {u"private"_s, private_},
             {u"code"_s, code_},
             {u"phase"_s, started_ ? u"playing"_s : u"waiting"_s},
             {u"started"_s, started_},
             {u"specs"_s, specs},
             {u"seats"_s, seats},
             {u"skip"_s, skip},
             {u"mods"_s, mods},
             {u"chatOff"_s, chatOff_},
             {u"cmute"_s, cmute},
             {u"stream"_s, stream_},
             {u"voice"_s, voice},
             {u"voiceMe"_s, voiceMe}};
}

J Room::summary() const
{
    return J{{u"id"_s, id_},
             {u"host"_s, hostName()},
             {u"game"_s, game_},
             {u"players"_s, strings(playerNames())},
             {u"max"_s, seats_}};
}

void Room::tell(qint64 account, const J& message)
{
    if (account != 0)
        hub_.deliver(account, message);
}

void Room::info(qint64 account, const QString& line)
{
    tell(account, J{{u"t"_s, u"info"_s}, {u"lines"_s, List{Value(line)}}});
}

void Room::announce(const QString& text, qint64 except)
{
    const J event{{u"t"_s, u"event"_s}, {u"text"_s, text}};
    for (const Member& m : players_) {
        if (!m.bot() && m.account != except)
            tell(m.account, event);
    }
    for (const Member& m : specs_) {
        if (m.account != except)
            tell(m.account, event);
    }
}

void Room::sendRecord(const Member& m)
{
    if (m.bot())
        return;
    // The watching flag picks the message type, so a player sitting out a round, who is in specs_
    // but not watching, still gets "room".
    tell(m.account,
         J{{u"t"_s, m.watching ? u"spectating"_s : u"room"_s}, {u"room"_s, record(m.account)}});
}

// To be called once a change to the room is complete: each person gets a record of their own, and
// the hub is told last.
void Room::changed()
{
    for (const Member& m : players_)
        sendRecord(m);
    for (const Member& m : specs_)
        sendRecord(m);
    hub_.roomChanged(*this);
}

// Coming and going

QString Room::join(qint64 account, const QString& name, const QString& shown)
{
    // A second join is no error: the member gets the current record, and the state of a running
    // game, and keeps the seat.
    if (hasMember(account)) {
        resend(account);
        return {};
    }
    if (banned_.contains(account))
        return u"banned_room"_s;
    if (started_)
        return u"already_started"_s;
    if (int(players_.size()) >= seats_)
        return u"room_full"_s;
    Member m;
    m.account = account;
    m.name = name;
    m.shown = shown;
    players_.push_back(m);
    // The first player to join owns the room; spectate does not set host_.
    if (host_ == 0)
        host_ = account;
    hub_.memberJoined(account, *this);
    announce(shown + u" انضم إلى الغرفة"_s, account);
    changed();
    return {};
}

QString Room::spectate(qint64 account, const QString& name, const QString& shown)
{
    if (hasMember(account)) {
        resend(account);
        return {};
    }
    if (banned_.contains(account))
        return u"banned_room"_s;
    // Unlike join, this tests neither started_ nor the number of seats: watching is possible
    // during a game and at a full table.
    Member m;
    m.account = account;
    m.name = name;
    m.shown = shown;
    m.watching = true;
    specs_.push_back(m);
    hub_.memberJoined(account, *this);
    announce(shown + u" انضم متفرجًا"_s, account);
    changed();
    // The record went out in changed(); a running game's position follows at once rather than at
    // the next move.
    if (started_ && session_)
        sendState(specs_.back(), true);
    return {};
}

// Takes the account out of the room's data and sends nothing: telling the member, the hub and the
// others is left to the caller, as is host_. With replaceByBot the seat is overwritten in place,
// so the seat numbers the session uses stay as they are; without it the players behind move up by
// one.
void Room::removeMember(qint64 account, bool replaceByBot)
{
    awayTimers_.erase(account);
    lastState_.remove(account);
    mods_.remove(account);
    voiceReq_.removeAll(account);
    if (sharer_ == account)
        sharer_ = 0;
    const int seat = seatOf(account);
    if (seat >= 0) {
        Member& m = players_[size_t(seat)];
        if (replaceByBot) {
            const QString bot = nextBotName();
            skip_.remove(key(m.name));
            m = Member{};
            m.name = bot;
            m.shown = bot;
            // The running session was given its seats at the start, and has to be told of the
            // change.
            if (session_ && session_->running())
                session_->setSeat(seat, SeatInfo{bot, true, {}});
        } else {
            skip_.remove(key(m.name));
            players_.erase(players_.begin() + seat);
        }
    } else {
        std::erase_if(specs_, [account](const Member& s) { return s.account == account; });
    }
}

// Also reached from the away timer. During a running game a player's seat goes to a bot; otherwise
// the member is removed. The names needed for the announcements are copied first, because
// removeMember overwrites or erases what m points to.
void Room::leave(qint64 account)
{
    const Member* m = find(account);
    if (!m)
        return;
    const QString shown = m->shown;
    const bool player = seatOf(account) >= 0;
    const bool duringGame = started_ && player && session_ && session_->running();
    // removeMember works the bot's name out again; it is the same one, as the players do not
    // change in between.
    QString bot;
    if (duringGame)
        bot = nextBotName();
    removeMember(account, duringGame);
    tell(account, J{{u"t"_s, u"left"_s}});
    hub_.memberLeft(account, *this);
    const bool wasHost = isHost(account);
    if (wasHost)
        host_ = 0;
    // Tested before a new owner is looked for, since without players there is nobody to pass the
    // room to.
    if (empty()) {
        // Nobody is left to play: whoever watches goes back to the lobby too.
        for (const Member& s : specs_) {
            tell(s.account, J{{u"t"_s, u"left"_s}});
            hub_.memberLeft(s.account, *this);
        }
        specs_.clear();
        hub_.roomEmpty(*this);
        return;
    }
    if (duringGame)
        announce(shown + u" غادر اللعبة وأخذ "_s + bot + u" مكانه"_s);
    else
        announce(shown + u" غادر الغرفة"_s);
    if (wasHost)
        passOwnership();
    changed();
    if (duringGame)
        sendStates();
}

// Picks the first person in seat order, then the first spectator who sits out this round; a plain
// spectator does not become owner.
void Room::passOwnership()
{
    for (size_t i = 0; i < players_.size(); ++i) {
        if (players_[i].bot())
            continue;
        host_ = players_[i].account;
        // Between games the owner moves to the first seat. During a game the order stays, because
        // an index in players_ is also the seat number in the session.
        if (!started_ && i > 0) {
            Member h = players_[i];
            players_.erase(players_.begin() + qsizetype(i));
            players_.insert(players_.begin(), h);
        }
        mods_.remove(host_);
        announce(players_[started_ ? i : 0].shown + u" صاحب الغرفة الآن"_s);
        return;
    }
    for (const Member& s : specs_) {
        if (s.sitsOut) {
            host_ = s.account;
            announce(s.shown + u" صاحب الغرفة الآن"_s);
            return;
        }
    }
}

void Room::away(qint64 account)
{
    Member* m = find(account);
    // A second call while the member is away does nothing, so the time to return is not extended.
    if (!m || m->away)
        return;
    m->away = true;
    announce(u"انقطع اتصال "_s + m->shown + u". مكانه محفوظ دقيقة"_s, account);
    // The seat is held for Hub::awayGraceMs and then given up through leave(). The announcement
    // above says one minute in words, so the two must be changed together.
    awayTimers_[account] = hub_.clock().after(Hub::awayGraceMs, [this, account] {
        awayTimers_.erase(account);
        leave(account);
    });
}

void Room::back(qint64 account)
{
    Member* m = find(account);
    if (!m)
        return;
    // Drops the pending departure; without this the member would be put out after coming back.
    awayTimers_.erase(account);
    if (m->away) {
        m->away = false;
        announce(m->shown + u" عاد إلى الغرفة"_s, account);
    }
    resend(account);
}

// Sends one member the whole picture, forcing the state past the comparison in sendState, which
// would otherwise hold back a text already sent.
void Room::resend(qint64 account)
{
    const Member* m = find(account);
    if (!m)
        return;
    sendRecord(*m);
    if (started_ && session_)
        sendState(*m, true);
}

void Room::renamed(qint64 account, const QString& shown)
{
    // The shown name alone changes. name stays, and with it the keys used by lookups and skip_.
    // Nothing is sent here.
    if (Member* m = find(account))
        m->shown = shown;
}

// Requests

QString Room::handle(qint64 account, const QString& type, const J& m)
{
    // The handlers below rely on this test: several use the result of find(account) without
    // checking it for null. An empty return means the request was taken or already answered; other
    // values are error codes.
    if (!hasMember(account))
        return u"room_not_found"_s;
    if (type == u"addbots"_s)
        return addBots(account, m);
    if (type == u"kick"_s)
        return kickOrBan(account, m, false);
    if (type == u"ban"_s)
        return kickOrBan(account, m, true);
    if (type == u"banned"_s) {
        if (!isModerator(account))
            return u"forbidden"_s;
        List names;
        for (const auto& [a, name] : banned_list_)
            names.emplace_back(name);
        tell(account, J{{u"t"_s, u"bannedlist"_s}, {u"list"_s, names}});
        return {};
    }
    if (type == u"mod"_s)
        return setModerator(account, m);
    if (type == u"owner"_s)
        return giveOwnership(account, m);
    if (type == u"setprivate"_s)
        return setPrivacy(account, m);
    if (type == u"stream"_s)
        return setStream(account, m);
    if (type == u"chat"_s)
        return chat(account, m);
    if (type == u"chat_all"_s)
        return chatAll(account, m);
    if (type == u"chat_mute"_s)
        return chatMute(account, m);
    if (type == u"setopt"_s)
        return setOption(account, m);
    if (type == u"skip"_s)
        return skip(account, m);
    if (type == u"start"_s)
        return startGame(account);
    if (type == u"watch"_s)
        return watch(account, m);
    if (type == u"voicejoin"_s)
        return voiceJoin(account);
    if (type == u"voiceleave"_s)
        return voiceLeave(account);
    if (type == u"voicemic"_s)
        return voiceMic(account);
    if (type == u"voice_all"_s)
        return voiceAll(account, m);
    if (type == u"voice_mute"_s)
        return voiceMute(account, m);
    if (type == u"voice_grant"_s)
        return voiceGrant(account, m);
    if (type == u"voice_request"_s)
        return voiceRequest(account);
    if (type == u"share_start"_s)
        return shareStart(account);
    if (type == u"share_stop"_s)
        return shareStop(account);
    if (type == u"vaudio"_s)
        return voiceAudio(account, m);
    // Types not listed above are taken as moves, so a misspelt request ends in gameMove and is
    // judged there.
    return gameMove(account, m);
}

QString Room::addBots(qint64 account, const J& m)
{
    if (!isModerator(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    const int count = m.integer(u"count"_s);
    const QString speed = m.str(u"speed"_s);
    if (count < 1 || count > 9 ||
        (speed != u"medium"_s && speed != u"fast"_s && speed != u"slow"_s))
        return u"illegal"_s;
    const int free = seats_ - int(players_.size());
    if (free <= 0)
        return u"room_full"_s;
    // A request for more than fits is cut down: at six seats with four players, a count of 5 adds
    // 2 bots.
    for (int i = 0; i < qMin(count, free); ++i) {
        Member bot;
        bot.name = nextBotName();
        bot.shown = bot.name;
        bot.botSpeed = speed == u"medium"_s ? u"normal"_s : speed;
        players_.push_back(bot);
        announce(bot.name + u" انضم إلى الغرفة"_s);
    }
    changed();
    return {};
}

QString Room::kickOrBan(qint64 account, const J& m, bool ban)
{
    if (!isModerator(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    Member* target = memberNamed(m.str(u"name"_s));
    if (!target)
        return u"user_not_found"_s;
    // Nobody removes themselves or the owner, and a moderator can be removed by the owner alone.
    if (!target->bot() && (target->account == account || isHost(target->account) ||
                           (mods_.contains(target->account) && !isHost(account))))
        return u"forbidden"_s;
    const Member* by = find(account);
    const QString byName = by ? by->shown : QString();
    if (target->bot()) {
        // Copied, because target points into the list that is about to lose the entry. nextBotName
        // gives each bot a name of its own, so one bot goes.
        const QString name = target->name;
        std::erase_if(players_, [&](const Member& p) { return p.bot() && p.name == name; });
        announce(name + u" خرج من الغرفة"_s);
        changed();
        return {};
    }
    const qint64 who = target->account;
    const QString shown = target->shown;
    if (ban) {
        // banned_ is what join and spectate test; banned_list_ keeps the names for the "banned"
        // request.
        banned_.insert(who);
        banned_list_.append({who, target->name});
    }
    info(who,
         ban ? u"حظرك "_s + byName + u" من هذه الغرفة"_s : u"أخرجك "_s + byName + u" من الغرفة"_s);
    removeMember(who, false);
    tell(who, J{{u"t"_s, u"left"_s}});
    hub_.memberLeft(who, *this);
    announce(ban ? shown + u" خرج من الغرفة وحُظر من العودة"_s
                 : shown + u" خرج من الغرفة بقرار من "_s + byName);
    changed();
    return {};
}

QString Room::setModerator(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    Member* target = memberNamed(m.str(u"name"_s));
    if (!target || target->bot())
        return u"user_not_found"_s;
    if (target->account == account)
        return u"illegal"_s;
    // The same request makes and unmakes a moderator, and since memberNamed covers spectators,
    // they can be moderators too.
    if (mods_.contains(target->account)) {
        mods_.remove(target->account);
        announce(target->shown + u" لم يعد مشرفًا"_s);
    } else {
        mods_.insert(target->account);
        announce(target->shown + u" أصبح مشرفًا"_s);
    }
    changed();
    return {};
}

QString Room::giveOwnership(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    // seatNamed looks at players alone, so a spectator cannot be given the room.
    const int seat = seatNamed(m.str(u"name"_s));
    if (seat < 0 || players_[size_t(seat)].bot())
        return u"user_not_found"_s;
    if (players_[size_t(seat)].account == account)
        return u"illegal"_s;
    host_ = players_[size_t(seat)].account;
    mods_.remove(host_);
    const QString shown = players_[size_t(seat)].shown;
    if (!started_) {
        // The owner sits in the first seat.
        Member h = players_[size_t(seat)];
        players_.erase(players_.begin() + seat);
        players_.insert(players_.begin(), h);
    }
    announce(shown + u" صاحب الغرفة الآن"_s);
    changed();
    return {};
}

QString Room::setPrivacy(qint64 account, const J& m)
{
    if (!isModerator(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    const Value* wanted = m.find(u"private"_s);
    // Without a boolean in the message the setting is flipped; chat_all, voice_all and voice_mute
    // read theirs the same way.
    private_ = wanted && wanted->booleanPtr() ? *wanted->booleanPtr() : !private_;
    announce(private_ ? u"الغرفة الآن خاصة، يدخلها من معه الرمز"_s
                      : u"الغرفة الآن عامة، تظهر لكل اللاعبين"_s);
    changed();
    return {};
}

QString Room::setStream(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const QString url = m.str(u"url"_s).trimmed();
    if (!text::streamLinkAllowed(url))
        return u"illegal"_s;
    if (url == stream_)
        return {};
    stream_ = url;
    const Member* h = find(account);
    announce(url.isEmpty() ? h->shown + u" أوقف رابط البث"_s : h->shown + u" وضع رابط بث"_s,
             account);
    changed();
    return {};
}

QString Room::chat(qint64 account, const J& m)
{
    const Member* from = find(account);
    const QString line = text::cleanLine(m.str(u"text"_s), maxChatChars);
    if (line.isEmpty())
        return u"illegal"_s;
    if (!isHost(account) && (chatOff_ || from->chatMuted))
        return u"chat_off"_s;
    const QString who = QString::number(account);
    // Tested first and counted afterwards, so refused lines do not use up the allowance.
    if (!chatLines_.allows(who, hub_.clock().now()))
        return u"rate_limited"_s;
    chatLines_.add(who, hub_.clock().now());
    const J message{{u"t"_s, u"chat"_s}, {u"from"_s, from->shown}, {u"text"_s, line}};
    for (const Member& p : players_) {
        if (!p.bot())
            tell(p.account, message);
    }
    for (const Member& s : specs_)
        tell(s.account, message);
    return {};
}

QString Room::chatAll(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const Value* on = m.find(u"on"_s);
    chatOff_ = on && on->booleanPtr() ? *on->booleanPtr() : !chatOff_;
    announce(chatOff_ ? u"أوقف صاحب الغرفة الدردشة النصية"_s
                      : u"أتاح صاحب الغرفة الدردشة النصية للجميع"_s);
    changed();
    return {};
}

QString Room::chatMute(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const int seat = m.integer(u"seat"_s, -1);
    if (seat < 0 || seat >= int(players_.size()) || players_[size_t(seat)].bot() ||
        players_[size_t(seat)].account == account)
        return u"illegal"_s;
    Member& p = players_[size_t(seat)];
    p.chatMuted = !p.chatMuted;
    announce(p.chatMuted ? u"أوقف صاحب الغرفة كتابة "_s + p.shown + u" في الدردشة"_s
                         : u"سمح صاحب الغرفة لـ"_s + p.shown + u" بالكتابة في الدردشة"_s);
    changed();
    return {};
}

QString Room::setOption(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    const QString k = m.str(u"key"_s);
    const Value* v = m.find(u"value"_s);
    Value stored;
    if (!v || !roomOptions::allowed(game_, k, *v, &stored))
        return u"illegal"_s;
    opts_.put(k, stored);
    changed();
    return {};
}

QString Room::skip(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    const int seat = seatNamed(m.str(u"name"_s));
    if (seat < 0)
        return u"user_not_found"_s;
    const Member& p = players_[size_t(seat)];
    // The host always plays, and a bot that would not play is simply removed.
    if (p.bot() || isHost(p.account))
        return u"illegal"_s;
    // Recorded by name key and taken into account at the next start; the player keeps the seat
    // until then.
    const QString k = key(p.name);
    if (skip_.contains(k))
        skip_.remove(k);
    else
        skip_.insert(k);
    changed();
    return {};
}

// Prepares the table in order: those sitting out leave their seats, bots fill what is free, and
// the seat list is taken from the result, so that index i in players_ is seat i in the session.
// Nothing may reorder players_ while the game runs. The callbacks are set before start() because
// the session may use them during that call.
QString Room::startGame(qint64 account)
{
    if (!isHost(account))
        return u"forbidden"_s;
    if (started_)
        return u"already_started"_s;
    // A trial run of the factory whose result is dropped; it comes before the seats are touched,
    // so this refusal leaves the room unchanged.
    if (!makeGame(game_)) {
        // The refusal first, then why.
        tell(account, J{{u"t"_s, u"error"_s},
                        {u"msg"_s,
                         knownCode(u"game_unavailable"_s) ? u"game_unavailable"_s : u"illegal"_s}});
        info(account, u"هذه اللعبة غير متاحة على هذا الخادم بعد"_s);
        return {};
    }
    // Those set to watch this round step out of their seats until it ends.
    for (size_t i = 0; i < players_.size();) {
        Member& p = players_[i];
        if (!p.bot() && !isHost(p.account) && skip_.contains(key(p.name))) {
            Member out = p;
            out.sitsOut = true;
            out.voice = p.voice;
            // No step forward after this erase, because the next player has moved into place i.
            players_.erase(players_.begin() + qsizetype(i));
            specs_.push_back(out);
            continue;
        }
        ++i;
    }
    // Bots fill the empty seats.
    while (int(players_.size()) < seats_) {
        Member bot;
        bot.name = nextBotName();
        bot.shown = bot.name;
        players_.push_back(bot);
    }
    QList<SeatInfo> seats;
    for (const Member& p : players_)
        seats.append(SeatInfo{p.name, p.bot(), p.botSpeed});
    auto session = std::make_unique<GameSession>(hub_.clock());
    // Held back while starting_ is set: the members have not yet been told that the game began,
    // and start() may still refuse.
    session->onChange = [this] {
        if (!starting_)
            sendStates();
    };
    session->onEvent = [this](const QString& text, int to) {
        if (to < 0)
            announce(text);
        else if (to < int(players_.size()) && !players_[size_t(to)].bot())
            tell(players_[size_t(to)].account, J{{u"t"_s, u"event"_s}, {u"text"_s, text}});
    };
    session->onOver = [this](const GameResult& result) { gameOver(result); };
    // In place before start(), since sendStates, which a callback calls, works through session_.
    session_ = std::move(session);
    started_ = true;
    starting_ = true;
    // Texts of the previous game must not hold back an equal first state of this one.
    lastState_.clear();
    const QString refusal = session_->start(game_, opts_, seats, hub_.seed());
    starting_ = false;
    if (!refusal.isEmpty()) {
        started_ = false;
        session_.reset();
        // Back as it was: nobody sits out a game that does not begin.
        for (size_t i = 0; i < specs_.size();) {
            if (specs_[i].sitsOut) {
                Member back = specs_[i];
                back.sitsOut = false;
                specs_.erase(specs_.begin() + qsizetype(i));
                players_.push_back(back);
                continue;
            }
            ++i;
        }
        changed();
        logError(u"room "_s + id_ + u": the game did not start ("_s + refusal + u")"_s);
        // A code the error table does not know is replaced, and the log line above keeps the
        // original.
        return knownCode(refusal) ? refusal : u"illegal"_s;
    }
    changed();
    sendStates();
    return {};
}

QString Room::watch(qint64 account, const J& m)
{
    Member* s = nullptr;
    for (Member& watcher : specs_) {
        if (watcher.account == account)
            s = &watcher;
    }
    if (!s)
        return u"forbidden"_s;
    const int seat = m.integer(u"seat"_s, -1);
    if (seat < -1 || seat >= int(players_.size()))
        return u"illegal"_s;
    s->follows = seat;
    if (started_ && session_)
        sendState(*s, true);
    return {};
}

// Voice

bool Room::inVoice(qint64 account) const
{
    const Member* m = find(account);
    return m && m->voice;
}

bool Room::canShare(qint64 account) const
{
    // One person shares at a time; asking again while sharing is allowed.
    const Member* m = find(account);
    return m && canSpeak(*m) && (sharer_ == 0 || sharer_ == account);
}

QString Room::voiceJoin(qint64 account)
{
    Member* m = find(account);
    if (!m->voice) {
        m->voice = true;
        m->mic = false;
        announce(m->shown + u" انضم إلى الدردشة الصوتية"_s, account);
        const int seat = seatOf(account);
        for (const Member& p : players_) {
            if (!p.bot() && p.voice && p.account != account)
                tell(p.account, J{{u"t"_s, u"voice_peer_join"_s}, {u"seat"_s, seat}});
        }
    }
    changed();
    tell(account, J{{u"t"_s, u"voice_peers"_s}, {u"me"_s, seatOf(account)}});
    return {};
}

QString Room::voiceLeave(qint64 account)
{
    Member* m = find(account);
    if (!m->voice)
        return {};
    // muted and allowed are kept, so leaving and joining again does not lift a mute.
    m->voice = false;
    m->mic = false;
    voiceReq_.removeAll(account);
    if (sharer_ == account)
        sharer_ = 0;
    announce(m->shown + u" غادر الدردشة الصوتية"_s, account);
    changed();
    return {};
}

QString Room::voiceMic(qint64 account)
{
    Member* m = find(account);
    if (!m->voice)
        return u"illegal"_s;
    // Closing needs no permission; the right to speak is tested for opening.
    if (!m->mic && !canSpeak(*m))
        return u"forbidden"_s;
    m->mic = !m->mic;
    changed();
    return {};
}

QString Room::voiceAll(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const Value* on = m.find(u"on"_s);
    voiceOn_ = on && on->booleanPtr() ? *on->booleanPtr() : !voiceOn_;
    if (!voiceOn_) {
        // Open microphones of people without the right to speak are closed, and so is a share by
        // one of them. Turning voice on again does not reopen them.
        for (Member& p : players_) {
            if (!canSpeak(p))
                p.mic = false;
        }
        for (Member& s : specs_) {
            if (!canSpeak(s))
                s.mic = false;
        }
        if (const Member* sharer = find(sharer_); sharer && !canSpeak(*sharer))
            sharer_ = 0;
    }
    announce(voiceOn_ ? u"الدردشة الصوتية متاحة للجميع"_s
                      : u"الدردشة الصوتية لصاحب الغرفة ومن يسمح له فقط"_s);
    changed();
    return {};
}

QString Room::voiceMute(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const int seat = m.integer(u"seat"_s, -1);
    if (seat < 0 || seat >= int(players_.size()) || players_[size_t(seat)].bot() ||
        players_[size_t(seat)].account == account)
        return u"illegal"_s;
    Member& p = players_[size_t(seat)];
    const Value* on = m.find(u"on"_s);
    p.muted = on && on->booleanPtr() ? *on->booleanPtr() : !p.muted;
    // The flag alone would leave the record showing an open microphone and an active share.
    if (p.muted) {
        p.mic = false;
        if (sharer_ == p.account)
            sharer_ = 0;
    }
    announce(p.muted ? u"كتم صاحب الغرفة ميكروفون "_s + p.shown
                     : u"رفع صاحب الغرفة الكتم عن ميكروفون "_s + p.shown);
    changed();
    return {};
}

QString Room::voiceGrant(qint64 account, const J& m)
{
    if (!isHost(account))
        return u"forbidden"_s;
    const int seat = m.integer(u"seat"_s, -1);
    if (seat < 0 || seat >= int(players_.size()) || players_[size_t(seat)].bot())
        return u"illegal"_s;
    Member& p = players_[size_t(seat)];
    // A grant lasts and does not open the microphone. It does not lift a mute either, since
    // canSpeak tests that as well.
    p.allowed = true;
    voiceReq_.removeAll(p.account);
    announce(u"سمح صاحب الغرفة لـ"_s + p.shown + u" بالكلام في الدردشة الصوتية"_s);
    changed();
    return {};
}

QString Room::voiceRequest(qint64 account)
{
    Member* m = find(account);
    // A request makes sense just for a seated member in voice who has no right yet: with voice
    // open, for the owner or after a grant it is refused.
    if (!m->voice || voiceOn_ || isHost(account) || m->allowed || seatOf(account) < 0)
        return u"illegal"_s;
    if (!voiceReq_.contains(account)) {
        voiceReq_.append(account);
        tell(host_,
             J{{u"t"_s, u"event"_s}, {u"text"_s, m->shown + u" يطلب الكلام في الدردشة الصوتية"_s}});
        changed();
    }
    return {};
}

QString Room::shareStart(qint64 account)
{
    if (!canShare(account))
        return u"forbidden"_s;
    if (sharer_ != account) {
        sharer_ = account;
        announce(find(account)->shown + u" يشارك صوت جهازه في الدردشة الصوتية"_s, account);
        changed();
    }
    return {};
}

QString Room::shareStop(qint64 account)
{
    if (sharer_ != account)
        return {};
    stopSharing();
    return {};
}

void Room::stopSharing()
{
    const Member* m = find(sharer_);
    sharer_ = 0;
    if (m)
        announce(u"توقفت مشاركة صوت "_s + m->shown + u" في الدردشة الصوتية"_s);
    changed();
}

QString Room::voiceAudio(qint64 account, const J& m)
{
    const Member* from = find(account);
    if (!from->voice || !from->mic || !canSpeak(*from))
        return {}; // frames in flight when the microphone closed: dropped quietly
    const QString d = m.str(u"d"_s);
    // 960 bytes make 1280 base64 characters, well below the limit of 4096, which corresponds to
    // 3072 bytes.
    if (d.isEmpty() || d.size() > maxVoiceFrameChars)
        return u"illegal"_s;
    // Decoded to check it; listeners get the text as it came, which saves encoding it again.
    const QByteArray raw =
        QByteArray::fromBase64(d.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (raw.isEmpty())
        return u"illegal"_s;
    const J frame{{u"t"_s, u"vaudio"_s}, {u"d"_s, d}};
    for (const Member& p : players_) {
        if (!p.bot() && p.voice && p.account != account)
            tell(p.account, frame);
    }
    for (const Member& s : specs_) {
        if (s.voice && s.account != account)
            tell(s.account, frame);
    }
    return {};
}

void Room::addChunk(qint64 account, const QByteArray& pcm)
{
    // The first chunk makes its sender the sharer, so shareStart need not have come before.
    if (sharer_ != account) {
        sharer_ = account;
        if (const Member* m = find(account))
            announce(m->shown + u" يشارك صوت جهازه في الدردشة الصوتية"_s, account);
        changed();
    }
    // Numbers grow by one for each chunk, also across senders, which lets chunksAfter find new
    // ones by comparing.
    chunks_.push_back(Chunk{++lastChunk_, account, QString::fromLatin1(pcm.toBase64())});
    // The oldest go first; a listener more than chunkHistory behind misses sound.
    while (int(chunks_.size()) > chunkHistory)
        chunks_.pop_front();
}

QList<Room::Chunk> Room::chunksAfter(qint64 after, qint64 asker, qint64* last) const
{
    *last = lastChunk_;
    // last is set even when nothing is returned, so the asker knows where to go on from.
    QList<Chunk> out;
    // A listener who just arrived starts from now rather than from old sound.
    if (after <= 0)
        return out;
    // With after 5 and chunks 4 to 8 kept, this yields 6, 7 and 8, less those the asker sent.
    for (const Chunk& c : chunks_) {
        if (c.seq > after && c.sender != asker)
            out.append(c);
    }
    return out;
}

// The game

QString Room::gameMove(qint64 account, const J& m)
{
    if (!started_ || !session_)
        return u"unknown"_s;
    const int seat = seatOf(account);
    if (seat < 0)
        return u"not_your_turn"_s;
    return session_->move(seat, m);
}

// Sends the position to the people present. Away members are passed over and get it from resend()
// when they return.
void Room::sendStates()
{
    if (!session_)
        return;
    for (const Member& p : players_) {
        if (!p.bot() && !p.away)
            sendState(p, false);
    }
    for (const Member& s : specs_) {
        if (!s.away)
            sendState(s, false);
    }
}

void Room::sendState(const Member& m, bool force)
{
    if (!session_ || m.bot())
        return;
    // Players see the game from their own seat, others from the seat they follow, as set by
    // watch().
    int seat = seatOf(m.account);
    if (seat < 0)
        seat = m.follows;
    J message{{u"t"_s, u"state"_s}};
    const J state = session_->state(seat);
    for (const auto& [key, value] : state.entries())
        message.put(key, value);
    // The written text is compared with the last one sent to this account, so a change that does
    // not alter this view costs no message. A forced send is remembered too.
    const QString text = Json::write(message);
    auto it = lastState_.find(m.account);
    if (!force && it != lastState_.end() && *it == text)
        return;
    lastState_.insert(m.account, text);
    tell(m.account, message);
}

// Runs from the session's callback, so session_ is left in place; destroying it here would destroy
// the object that is calling.
void Room::gameOver(const GameResult& result)
{
    QList<Hub::Result> results;
    // Done before the seats are rearranged, while seat numbers still match the result. A seat that
    // a bot held at the end, by the room's list or the session's, gives no result.
    for (int seat = 0; seat < int(players_.size()) && seat < result.seats.size(); ++seat) {
        const Member& p = players_[size_t(seat)];
        if (!p.bot() && !result.seats[seat].bot)
            results.append(Hub::Result{p.account, seat == result.winner});
    }
    hub_.keepResults(game_, results);
    started_ = false;
    skip_.clear();
    // Whoever sat this round out takes a seat again, in place of a bot when the table is full.
    for (size_t i = 0; i < specs_.size();) {
        if (!specs_[i].sitsOut) {
            ++i;
            continue;
        }
        if (int(players_.size()) >= seats_) {
            // Searched from the back, so the bot nearest the end goes and the players before it
            // keep their seats.
            for (size_t b = players_.size(); b-- > 0;) {
                if (players_[b].bot()) {
                    players_.erase(players_.begin() + qsizetype(b));
                    break;
                }
            }
        }
        if (int(players_.size()) >= seats_) {
            // No bot was left to replace: the member stays in specs_ and no longer counts as
            // sitting out.
            specs_[i].sitsOut = false;
            ++i;
            continue;
        }
        Member back = specs_[i];
        back.sitsOut = false;
        specs_.erase(specs_.begin() + qsizetype(i));
        players_.push_back(back);
    }
    // The owner sits in the first seat between games.
    const int hostSeat = seatOf(host_);
    if (hostSeat > 0) {
        Member h = players_[size_t(hostSeat)];
        players_.erase(players_.begin() + hostSeat);
        players_.insert(players_.begin(), h);
    }
    changed();
}

} // namespace velmora::server
