// SPDX-License-Identifier: GPL-3.0-or-later
// Rooms over real sockets: making, joining and watching them, every request of the room screen
// and its settings for each role, the room record after each change, and saved tables.

#include "ServerKit.h"

#include "Db.h"
#include "Hub.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::test;

namespace {

// A macro because QSKIP returns from the function it stands in, which has to be the test itself.
// It also declares the server in the test's own scope, so it can't be wrapped in a block. Players
// declared after it are destroyed before it.
#define FIXTURE(f, ...)                                                                            \
    ServerFixture f{__VA_ARGS__};                                                                  \
    if (!f.ok())                                                                                   \
        QSKIP(qPrintable(f.skip()));

// Passes over earlier messages first, so the room taken is the answer to this request. When none
// comes the result is an empty record, not a failure, and the caller has to notice.
J create(Player& p, const QString& game, int max, bool isPrivate)
{
    p.skip();
    p.send(J{{u"t"_s, u"create"_s}, {u"max"_s, max}, {u"private"_s, isPrivate}, {u"game"_s, game}});
    return p.take(u"room"_s).obj(u"room"_s).value_or(J{});
}

// The record without the part that differs per member.
QString shared(J record)
{
    J out;
    // voiceMe describes the member who receives the record, so two members' records differ there
    // even when they agree on the room. The other entries are copied in their order, and the text
    // can then be compared directly.
    for (const auto& [key, value] : record.entries()) {
        if (key != u"voiceMe"_s)
            out.put(key, value);
    }
    return text(out);
}

} // namespace

namespace {

// Five people in one room: the host, a moderator, a player, the player acted on, a spectator.
struct Gathering
{
    // The five are tied to the server here but have no accounts yet. make() has to succeed before
    // anything else is used.
    explicit Gathering(ServerFixture& server)
        : host(server), mod(server), player(server), target(server), spectator(server)
    {}
    // Signs the five up once. Later rounds with the same people go through regather(), which keeps
    // their accounts and sockets.
    bool make()
    {
        if (!host.enter(u"Hala"_s) || !mod.enter(u"Mazen"_s) || !player.enter(u"Pari"_s) ||
            !target.enter(u"Tarek"_s) || !spectator.enter(u"Sami"_s))
            return false;
        return gather();
    }
    // Everyone out of whatever room they are in, then into a new one.
    bool regather()
    {
        // The target may already be outside after a kick or a ban, so the server has to answer
        // "leave" with "left" even for someone in no room. Otherwise the row after a kick would
        // fail here.
        for (Player* p : everyone()) {
            p->skip();
            p->send(J{{u"t"_s, u"leave"_s}});
            if (p->take(u"left"_s).isEmpty())
                return false;
        }
        return gather();
    }
    bool gather()
    {
        // Six seats for four players leave two free for bots, and a public room lets the others
        // join by its id.
        room = create(host, u"uno"_s, 6, false);
        const J join{{u"t"_s, u"join"_s}, {u"id"_s, room.str(u"id"_s)}};
        // The order of joining fixes the seats: host 0, moderator 1, player 2, target 3. The
        // requests and expected values that name a seat number rely on it, so changing this order
        // breaks them.
        for (Player* p : {&mod, &player, &target}) {
            p->skip();
            p->send(join);
            if (p->take(u"room"_s).isEmpty()) {
                // The last message received is normally the refusal, so the log says why the join
                // failed.
                qWarning() << p->name << "could not join" << text(p->received.last());
                return false;
            }
        }
        spectator.send(J{{u"t"_s, u"spectate"_s}, {u"id"_s, room.str(u"id"_s)}});
        if (spectator.take(u"spectating"_s).isEmpty())
            return false;
        // The moderator is named last, when all five are in the room.
        host.send(J{{u"t"_s, u"mod"_s}, {u"name"_s, u"Mazen"_s}});
        for (Player* p : everyone()) {
            // One moderator in the record means this person has seen the last step of the
            // gathering. Waiting for it keeps later checks from meeting a record that is still on
            // its way.
            if (!QTest::qWaitFor([p] { return p->record().list(u"mods"_s).size() == 1; }, 5000))
                return false;
            // Leaves the messages of the gathering behind, so a test's first take() finds
            // something the test itself caused.
            p->skip();
        }
        return true;
    }
    QList<Player*> everyone() { return {&host, &mod, &player, &target, &spectator}; }
    // A name that is none of the first three gives the spectator, so a misspelt role in a row
    // would not be noticed here.
    Player* byRole(const QString& role)
    {
        if (role == u"host"_s)
            return &host;
        if (role == u"moderator"_s)
            return &mod;
        if (role == u"player"_s)
            return &player;
        return &spectator;
    }
    Player host, mod, player, target, spectator;
    // The record as it was on creation. Its id and code stay useful, but players, moderators and
    // settings are not updated; for those a test reads a player's record().
    J room;
};

} // namespace

// Apart from operationsByRole(), whose rows share one server, each test starts a server of its
// own, so rooms and accounts from one can't disturb another.
class RoomsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after the last test. The players go before the server they are connected
    // to.
    void cleanupTestCase()
    {
        sharedGathering_.reset();
        sharedServer_.reset();
    }
    void theNewRoomsRecord();
    void seatLimits_data();
    void seatLimits();
    void joining_data();
    void joining();
    void operationsByRole_data();
    void operationsByRole();
    void bannedPlayerCannotComeBack();
    void privateRoomsByCodeOnly();
    void roomListFollowsTheRooms();
    void leavingPassesOwnershipAndClosesEmptyRooms();
    void chatAndItsStops();
    void voiceChannel();
    void sharedSoundChunks();
    void savedTables();
    void lostConnectionKeepsThePlace();
    void invitations_data();
    void invitations();
    void tableSwitchMovesTheHost();

private:
    // Made by the first row of operationsByRole(). A server that could not start is kept as well,
    // with no gathering beside it, so the later rows skip without trying again.
    std::unique_ptr<ServerFixture> sharedServer_;
    std::unique_ptr<Gathering> sharedGathering_;
};

void RoomsTest::theNewRoomsRecord()
{
    FIXTURE(server);
    Player host(server);
    QVERIFY(host.enter(u"Hala"_s));
    const J r = create(host, u"uno"_s, 4, false);
    QStringList keys;
    // Collected in the order of the record, so a moved key fails as surely as a missing one, and
    // the failure shows the list of names alone.
    for (const auto& [key, value] : r.entries())
        keys.append(key);
    QCOMPARE(keys.join(u','),
             u"id,game,opts,host,players,max,private,code,phase,started,specs,seats,skip,mods,"
             "chatOff,cmute,stream,voice,voiceMe"_s);
    QVERIFY(!r.str(u"id"_s).isEmpty());
    QCOMPARE(r.str(u"code"_s).size(), 4);
    // The id and the code differ from room to room. Fixed words in their place let the whole
    // remaining record be compared as one text.
    J expected = r;
    expected.put(u"id"_s, u"ID"_s).put(u"code"_s, u"CODE"_s);
    // A room for four always lists four seats: the host's name first and an empty string for each
    // free one. The player list holds just the names.
    QCOMPARE(text(expected),
             u"{\"id\":\"ID\",\"game\":\"uno\",\"opts\":{\"callWin\":0,\"stack\":false,"
             "\"pass\":false,\"botSpeed\":\"normal\",\"timer\":0},\"host\":\"Hala\","
             "\"players\":[\"Hala\"],\"max\":4,\"private\":false,\"code\":\"CODE\","
             "\"phase\":\"waiting\",\"started\":false,\"specs\":[],"
             "\"seats\":[\"Hala\",\"\",\"\",\"\"],\"skip\":[],\"mods\":[],\"chatOff\":false,"
             "\"cmute\":[],\"stream\":\"\",\"voice\":{\"joined\":[],\"on\":true,\"muted\":[],"
             "\"req\":[]},\"voiceMe\":{\"joined\":false,\"mic\":false,\"canSpeak\":false,"
             "\"allowed\":false,\"seat\":0}}"_s);
}

void RoomsTest::seatLimits_data()
{
    // A number outside the game's range isn't moved to the nearest limit but replaced by 4: eleven
    // for uno gives 4, not 10, and one for ludo gives 4 as well. A 0 in the last column means that
    // no room is made.
    QTest::addColumn<QString>("game");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("seats");
    QTest::newRow("uno ten") << u"uno"_s << 10 << 10;
    QTest::newRow("uno eleven") << u"uno"_s << 11 << 4;
    QTest::newRow("estate ten") << u"estate"_s << 10 << 10;
    QTest::newRow("spades two") << u"spades"_s << 2 << 2;
    QTest::newRow("spades six") << u"spades"_s << 6 << 6;
    QTest::newRow("scopa seven") << u"scopa"_s << 7 << 4;
    QTest::newRow("ludo six") << u"ludo"_s << 6 << 4;
    QTest::newRow("ludo one") << u"ludo"_s << 1 << 4;
    QTest::newRow("unknown game") << u"chess"_s << 2 << 0;
}

void RoomsTest::seatLimits()
{
    QFETCH(QString, game);
    QFETCH(int, asked);
    QFETCH(int, seats);
    FIXTURE(server);
    Player host(server);
    QVERIFY(host.enter(u"Hala"_s));
    host.send(
        J{{u"t"_s, u"create"_s}, {u"max"_s, asked}, {u"private"_s, false}, {u"game"_s, game}});
    // An unknown game is refused outright. It gets no default number of seats and no other game in
    // its place.
    if (seats == 0) {
        QCOMPARE(host.take(u"error"_s).str(u"msg"_s), u"illegal"_s);
        return;
    }
    const J r = *host.take(u"room"_s).obj(u"room"_s);
    // The limit and the list of seats are separate parts of the record and have to agree.
    QCOMPARE(r.integer(u"max"_s), seats);
    QCOMPARE(int(r.list(u"seats"_s).size()), seats);
}

void RoomsTest::joining_data()
{
    // The first column is read by joining() as well as shown: "private" at the start makes the
    // room private, and "by code" at the end sends the code. An empty error means the join
    // succeeds.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::newRow("public room by id") << u"public by id"_s << u""_s;
    QTest::newRow("public room by code") << u"public by code"_s << u""_s;
    // A private room asked for by id gets the same answer as an id that doesn't exist.
    QTest::newRow("private room by id") << u"private by id"_s << u"room_not_found"_s;
    QTest::newRow("private room by code") << u"private by code"_s << u""_s;
    QTest::newRow("code with blanks around it") << u"code with blanks"_s << u""_s;
    QTest::newRow("wrong code") << u"wrong code"_s << u"room_not_found"_s;
    QTest::newRow("unknown id") << u"unknown id"_s << u"room_not_found"_s;
    QTest::newRow("full room") << u"full"_s << u"room_full"_s;
    QTest::newRow("game started") << u"started"_s << u"already_started"_s;
    QTest::newRow("in another room") << u"elsewhere"_s << u"already_in_room"_s;
    // Asking again for the room one is already in is not an error: the room is sent once more.
    QTest::newRow("already in this room") << u"again"_s << u""_s;
}

void RoomsTest::joining()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    FIXTURE(server);
    Player host(server), guest(server);
    QVERIFY(host.enter(u"Hala"_s));
    QVERIFY(guest.enter(u"Ghada"_s));
    const bool isPrivate = situation.startsWith(u"private"_s);
    // A full room takes two seats, one for the host and one for the third player. The other
    // situations use four, so there is space for the guest.
    const J r = create(host, u"uno"_s, situation == u"full"_s ? 2 : 4, isPrivate);
    J ask{{u"t"_s, u"join"_s}};
    // Chooses how the request names the room. For a wrong code "0000" is used, unless the room
    // happens to have that very code, and then "1111". Situations with no branch of their own send
    // the real id.
    if (situation.endsWith(u"by code"_s))
        ask.put(u"code"_s, r.str(u"code"_s));
    else if (situation == u"code with blanks"_s)
        ask.put(u"code"_s, u"  "_s + r.str(u"code"_s) + u" "_s);
    else if (situation == u"wrong code"_s)
        ask.put(u"code"_s, r.str(u"code"_s) == u"0000"_s ? u"1111"_s : u"0000"_s);
    else if (situation == u"unknown id"_s)
        ask.put(u"id"_s, u"nope"_s);
    else
        ask.put(u"id"_s, r.str(u"id"_s));
    // The third player is destroyed at the end of this block, before guest asks. The room must
    // still count as full then, so the seat has to stay taken for a while after its player is
    // gone.
    if (situation == u"full"_s) {
        Player third(server);
        QVERIFY(third.enter(u"Thuraya"_s));
        third.send(ask);
        QVERIFY(!third.take(u"room"_s).isEmpty());
    } else if (situation == u"started"_s) {
        // Waiting for the first state makes sure the game has begun. The two requests travel on
        // different sockets, so guest's join could otherwise be handled before the start.
        host.send(J{{u"t"_s, u"start"_s}});
        QVERIFY(!host.take(u"state"_s).isEmpty());
    } else if (situation == u"elsewhere"_s) {
        create(guest, u"ludo"_s, 4, false);
    } else if (situation == u"again"_s) {
        guest.send(ask);
        QVERIFY(!guest.take(u"room"_s).isEmpty());
    }
    // In the repeated join there is already one answer. It is passed over, so that the check below
    // is about the second.
    guest.skip();
    guest.send(ask);
    if (error.isEmpty()) {
        const J joined = *guest.take(u"room"_s).obj(u"room"_s);
        QCOMPARE(joined.str(u"id"_s), r.str(u"id"_s));
        QCOMPARE(text(joined.find(u"players"_s) ? *joined.find(u"players"_s) : Value()),
                 u"[\"Hala\",\"Ghada\"]"_s);
        // Seat 0 is the host's, so the guest gets 1. After a repeated join it is still 1: the
        // guest was not seated twice.
        QCOMPARE(joined.obj(u"voiceMe"_s)->integer(u"seat"_s), 1);
        QVERIFY2(!guest.sees(u"error"_s, 100), "no refusal");
    } else {
        QCOMPARE(guest.take(u"error"_s).str(u"msg"_s), error);
    }
}

void RoomsTest::operationsByRole_data()
{
    // A row is one request sent by one role in a freshly gathered room. Without an error, the key
    // and value say what the new record must show; with one, the record must stay as it was.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("error");
    // After success: one key of the new record and its value as JSON text.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // One request, the roles that may make it, and its effect on the record. The loop below turns
    // it into four rows.
    struct Op
    {
        const char* name;
        QString request;
        QStringList allowed;
        QString key;
        QString value;
    };
    // The values assume the room as Gathering leaves it: Hala, Mazen, Pari and Tarek in seats 0 to
    // 3, and Mazen as moderator. Some rows carry a rule of their own: setprivate without a value
    // turns false into true, "tarek" finds Tarek, blanks around a stream's address are cut off,
    // and a new owner moves to the front of the player list, with the others behind in their old
    // order.
    const QList<Op> ops{
        {"addbots",
         u"{\"t\":\"addbots\",\"count\":1,\"speed\":\"fast\"}"_s,
         {u"host"_s, u"moderator"_s},
         u"players"_s,
         u"[\"Hala\",\"Mazen\",\"Pari\",\"Tarek\",\"بوت ١\"]"_s},
        {"kick",
         u"{\"t\":\"kick\",\"name\":\"Tarek\"}"_s,
         {u"host"_s, u"moderator"_s},
         u"players"_s,
         u"[\"Hala\",\"Mazen\",\"Pari\"]"_s},
        {"ban",
         u"{\"t\":\"ban\",\"name\":\"tarek\"}"_s,
         {u"host"_s, u"moderator"_s},
         u"players"_s,
         u"[\"Hala\",\"Mazen\",\"Pari\"]"_s},
        {"mod",
         u"{\"t\":\"mod\",\"name\":\"Tarek\"}"_s,
         {u"host"_s},
         u"mods"_s,
         u"[\"Mazen\",\"Tarek\"]"_s},
        {"owner",
         u"{\"t\":\"owner\",\"name\":\"Tarek\"}"_s,
         {u"host"_s},
         u"players"_s,
         u"[\"Tarek\",\"Hala\",\"Mazen\",\"Pari\"]"_s},
        {"setprivate",
         u"{\"t\":\"setprivate\"}"_s,
         {u"host"_s, u"moderator"_s},
         u"private"_s,
         u"true"_s},
        {"setprivate with a value",
         u"{\"t\":\"setprivate\",\"private\":false}"_s,
         {u"host"_s, u"moderator"_s},
         u"private"_s,
         u"false"_s},
        {"stream",
         u"{\"t\":\"stream\",\"url\":\" https://example.org/live \"}"_s,
         {u"host"_s},
         u"stream"_s,
         u"\"https://example.org/live\""_s},
        {"chat_all", u"{\"t\":\"chat_all\",\"on\":true}"_s, {u"host"_s}, u"chatOff"_s, u"true"_s},
        {"chat_mute", u"{\"t\":\"chat_mute\",\"seat\":3}"_s, {u"host"_s}, u"cmute"_s, u"[3]"_s},
        {"setopt",
         u"{\"t\":\"setopt\",\"key\":\"callWin\",\"value\":3000}"_s,
         {u"host"_s},
         u"opts"_s,
         u"{\"callWin\":3000,\"stack\":false,\"pass\":false,\"botSpeed\":\"normal\","
         "\"timer\":0}"_s},
        {"skip",
         u"{\"t\":\"skip\",\"name\":\"Tarek\"}"_s,
         {u"host"_s},
         u"skip"_s,
         u"[\"Tarek\"]"_s},
        {"voice_all",
         u"{\"t\":\"voice_all\",\"on\":false}"_s,
         {u"host"_s},
         u"voice"_s,
         u"{\"joined\":[],\"on\":false,\"muted\":[],\"req\":[]}"_s},
        {"voice_mute",
         u"{\"t\":\"voice_mute\",\"seat\":3,\"on\":true}"_s,
         {u"host"_s},
         u"voice"_s,
         u"{\"joined\":[],\"on\":true,\"muted\":[3],\"req\":[]}"_s},
        {"start", u"{\"t\":\"start\"}"_s, {u"host"_s}, u"started"_s, u"true"_s},
    };
    // Fifteen requests with four roles give sixty rows, and ten single ones follow.
    for (const Op& op : ops) {
        for (const QString& role : {u"host"_s, u"moderator"_s, u"player"_s, u"spectator"_s}) {
            // A role outside the list expects "forbidden". For kick, the host and the moderator
            // succeed, while the player and the spectator are refused. The key and value are
            // filled in either way but matter only on success.
            const bool ok = op.allowed.contains(role);
            QTest::addRow("%s by %s", op.name, qPrintable(role))
                << role << op.request << (ok ? QString() : u"forbidden"_s) << op.key << op.value;
        }
    }
    // A moderator's limits on people.
    QTest::newRow("moderator kicks the host")
        << u"moderator"_s << u"{\"t\":\"kick\",\"name\":\"Hala\"}"_s << u"forbidden"_s << QString()
        << QString();
    QTest::newRow("host kicks someone not here")
        << u"host"_s << u"{\"t\":\"kick\",\"name\":\"Nobody\"}"_s << u"user_not_found"_s
        << QString() << QString();
    // The host may kick others, yet the host is never a valid target, not even for himself.
    // Compare the next row: skipping oneself gives "illegal", not "forbidden".
    QTest::newRow("host kicks himself") << u"host"_s << u"{\"t\":\"kick\",\"name\":\"Hala\"}"_s
                                        << u"forbidden"_s << QString() << QString();
    QTest::newRow("host skips himself") << u"host"_s << u"{\"t\":\"skip\",\"name\":\"Hala\"}"_s
                                        << u"illegal"_s << QString() << QString();
    // An option belongs to a game. In this uno room "safe" is refused, though the host may change
    // options.
    QTest::newRow("option not of this game")
        << u"host"_s << u"{\"t\":\"setopt\",\"key\":\"safe\",\"value\":false}"_s << u"illegal"_s
        << QString() << QString();
    QTest::newRow("option value outside its choices")
        << u"host"_s << u"{\"t\":\"setopt\",\"key\":\"timer\",\"value\":45}"_s << u"illegal"_s
        << QString() << QString();
    // Values are not converted: a switch takes true or false, and 1 does not pass for true.
    QTest::newRow("option of the wrong kind")
        << u"host"_s << u"{\"t\":\"setopt\",\"key\":\"stack\",\"value\":1}"_s << u"illegal"_s
        << QString() << QString();
    QTest::newRow("stream that is not a web link")
        << u"host"_s << u"{\"t\":\"stream\",\"url\":\"javascript:alert(1)\"}"_s << u"illegal"_s
        << QString() << QString();
    QTest::newRow("bots of an unknown speed")
        << u"host"_s << u"{\"t\":\"addbots\",\"count\":1,\"speed\":\"warp\"}"_s << u"illegal"_s
        << QString() << QString();
    // Sami is in the room but has no seat, and ownership goes to players. The answer is therefore
    // the same as for a name that isn't there.
    QTest::newRow("ownership to a spectator")
        << u"host"_s << u"{\"t\":\"owner\",\"name\":\"Sami\"}"_s << u"user_not_found"_s << QString()
        << QString();
}

void RoomsTest::operationsByRole()
{
    QFETCH(QString, role);
    QFETCH(QString, request);
    QFETCH(QString, error);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // One server and one set of players for every row (each row gathers in a new room):
    // signing five players up for each of seventy rows would cost minutes of password hashing.
    std::unique_ptr<ServerFixture>& server = sharedServer_;
    std::unique_ptr<Gathering>& gathering = sharedGathering_;
    // The first row builds the server and signs the five up. Later rows find the server there and
    // only move the people into a new room, so no row sees what an earlier one did to its room.
    if (!server) {
        server = std::make_unique<ServerFixture>();
        if (server->ok()) {
            gathering = std::make_unique<Gathering>(*server);
            QVERIFY(gathering->make());
        }
    } else if (gathering) {
        // Time enough for every connection's message budget to fill again.
        server->advance(5000, 1000);
        QVERIFY(gathering->regather());
    }
    if (!server->ok())
        QSKIP(qPrintable(server->skip()));
    Gathering& g = *gathering;
    // Taken before the request, so that a refusal can be shown to have changed nothing.
    const QString before = shared(g.host.record());
    Player* actor = g.byRole(role);
    actor->sendText(request);
    if (!error.isEmpty()) {
        QCOMPARE(actor->take(u"error"_s).str(u"msg"_s), error);
        // A change made in spite of the refusal would reach the host a moment later. The short
        // wait gives it time to arrive before the records are compared.
        g.host.settle(100);
        QCOMPARE(shared(g.host.record()), before);
        return;
    }
    // Everyone still in the room gets the new record, and they all agree on it.
    QList<Player*> present{&g.host, &g.mod, &g.player, &g.spectator};
    if (!request.contains(u"kick"_s) && !request.contains(u"\"ban\""_s))
        present.append(&g.target);
    // The record reaches each person over a socket of their own, at a different moment, so each is
    // given up to five seconds to show the value.
    for (Player* p : present) {
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const J record = p->record();
                         const Value* v = record.find(key);
                         // A key that isn't there counts as not yet, which ends in the message
                         // below and not in a crash.
                         return v && text(*v) == value;
                     },
                     5000),
                 qPrintable(p->name + u" sees "_s + key + u" = "_s + value + u", not "_s +
                            shared(p->record())));
    }
    // A second loop, because the records can be compared only when all have reached the new value.
    // Inside the first, someone up to date could be held against a host who is still behind.
    for (Player* p : present)
        QCOMPARE(shared(p->record()), shared(g.host.record()));
    QVERIFY2(!actor->sees(u"error"_s, 50), "no refusal");
}

void RoomsTest::bannedPlayerCannotComeBack()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // Sent by the moderator, who may ban as well as the host. The target is told of leaving, and
    // the line of information names who did it.
    g.mod.send(J{{u"t"_s, u"ban"_s}, {u"name"_s, u"Tarek"_s}});
    QVERIFY(!g.target.take(u"left"_s).isEmpty());
    QCOMPARE(g.target.all(u"info"_s).last().list(u"lines"_s).front().string()->contains(u"Mazen"_s),
             true);
    const J event = g.host.take(u"event"_s);
    QVERIFY2(event.str(u"text"_s).contains(u"Tarek"_s), qPrintable(event.str(u"text"_s)));
    // The ban closes both ways into the room, playing and watching. The request below adds that
    // the code doesn't get around it either.
    for (const QString& type : {u"join"_s, u"spectate"_s}) {
        g.target.send(J{{u"t"_s, type}, {u"id"_s, g.room.str(u"id"_s)}});
        QCOMPARE(g.target.take(u"error"_s).str(u"msg"_s), u"banned_room"_s);
    }
    g.target.send(J{{u"t"_s, u"join"_s}, {u"code"_s, g.room.str(u"code"_s)}});
    QCOMPARE(g.target.take(u"error"_s).str(u"msg"_s), u"banned_room"_s);
    g.host.send(J{{u"t"_s, u"banned"_s}});
    // The list gives the account's name and has one entry: the refused attempts to come back added
    // none.
    QCOMPARE(text(*g.host.take(u"bannedlist"_s).find(u"list"_s)), u"[\"Tarek\"]"_s);
    // A kicked player, unlike a banned one, may come back.
    g.host.send(J{{u"t"_s, u"kick"_s}, {u"name"_s, u"Pari"_s}});
    QVERIFY(!g.player.take(u"left"_s).isEmpty());
    g.player.send(J{{u"t"_s, u"join"_s}, {u"id"_s, g.room.str(u"id"_s)}});
    QVERIFY(!g.player.take(u"room"_s).isEmpty());
}

void RoomsTest::privateRoomsByCodeOnly()
{
    FIXTURE(server);
    Player host(server), other(server);
    QVERIFY(host.enter(u"Hala"_s));
    QVERIFY(other.enter(u"Omar"_s));
    const J r = create(host, u"uno"_s, 4, true);
    QCOMPARE(r.boolean(u"private"_s), true);
    // Asks for the list afresh each time. Passing over older messages first matters because a list
    // may also arrive unasked when rooms change.
    auto listed = [&](bool watch) {
        other.skip();
        other.send(J{{u"t"_s, u"list"_s}, {u"watch"_s, watch}});
        return text(*other.take(u"rooms"_s).find(u"rooms"_s));
    };
    QCOMPARE(listed(false), u"[]"_s);
    // Watching a private room by id fails just as joining does, so the id alone is no way in.
    other.send(J{{u"t"_s, u"spectate"_s}, {u"id"_s, r.str(u"id"_s)}});
    QCOMPARE(other.take(u"error"_s).str(u"msg"_s), u"room_not_found"_s);
    // Without a value the request flips the setting, here from private to public. The wait makes
    // sure the server has done it before the other player, on another socket, asks for the list.
    host.send(J{{u"t"_s, u"setprivate"_s}});
    QVERIFY(QTest::qWaitFor([&] { return !host.record().boolean(u"private"_s); }, 5000));
    QCOMPARE(listed(false),
             u"[{\"id\":\""_s + r.str(u"id"_s) +
                 u"\",\"host\":\"Hala\",\"game\":\"uno\",\"players\":[\"Hala\"],\"max\":4}]"_s);
}

void RoomsTest::roomListFollowsTheRooms()
{
    FIXTURE(server);
    Player host(server), watcher(server);
    QVERIFY(host.enter(u"Hala"_s));
    QVERIFY(watcher.enter(u"Wafa"_s));
    // The first request gives the empty list to start from, and the watcher asks no more before
    // the new room appears.
    watcher.send(J{{u"t"_s, u"list"_s}});
    QCOMPARE(text(*watcher.take(u"rooms"_s).find(u"rooms"_s)), u"[]"_s);
    // The lobby hears of a new room without asking again.
    const J r = create(host, u"uno"_s, 4, false);
    // Moves the server 300 milliseconds on before the unasked list is looked for.
    server.advance(300);
    QCOMPARE(int(watcher.take(u"rooms"_s).list(u"rooms"_s).size()), 1);
    // A started room leaves the open list for the list of games to watch.
    host.send(J{{u"t"_s, u"addbots"_s}, {u"count"_s, 3}, {u"speed"_s, u"slow"_s}});
    host.send(J{{u"t"_s, u"start"_s}});
    QVERIFY(!host.take(u"state"_s).isEmpty());
    // Adding bots and starting may each have sent a new list. Those are left behind, so the next
    // ones answer the two requests below.
    watcher.skip();
    watcher.send(J{{u"t"_s, u"list"_s}, {u"watch"_s, false}});
    QCOMPARE(text(*watcher.take(u"rooms"_s).find(u"rooms"_s)), u"[]"_s);
    watcher.send(J{{u"t"_s, u"list"_s}, {u"watch"_s, true}});
    // The same kind of entry as in the open list, now with the bots among the players. The host is
    // still Hala.
    QCOMPARE(text(*watcher.take(u"rooms"_s).find(u"rooms"_s)),
             u"[{\"id\":\""_s + r.str(u"id"_s) +
                 u"\",\"host\":\"Hala\",\"game\":\"uno\",\"players\":[\"Hala\",\"بوت ١\","
                 "\"بوت ٢\",\"بوت ٣\"],\"max\":4}]"_s);
}

void RoomsTest::leavingPassesOwnershipAndClosesEmptyRooms()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    g.host.send(J{{u"t"_s, u"leave"_s}});
    QVERIFY(!g.host.take(u"left"_s).isEmpty());
    // The next player in seat order takes over, and Mazen sits right after Hala. The spectator is
    // never a candidate.
    QVERIFY(QTest::qWaitFor([&] { return g.mod.record().str(u"host"_s) == u"Mazen"_s; }, 5000));
    QCOMPARE(text(*g.mod.record().find(u"players"_s)), u"[\"Mazen\",\"Pari\",\"Tarek\"]"_s);
    // Mazen was the only moderator. As host he is no longer listed as one, so the list is empty.
    QCOMPARE(text(*g.mod.record().find(u"mods"_s)), u"[]"_s);
    QVERIFY(g.player.take(u"event"_s).str(u"text"_s).contains(u"غادر"_s));
    // They leave one after the other, each confirmed before the next, so it is certain who was the
    // last.
    for (Player* p : {&g.mod, &g.player, &g.target}) {
        p->send(J{{u"t"_s, u"leave"_s}});
        QVERIFY(!p->take(u"left"_s).isEmpty());
    }
    // The last player gone, the spectator is sent back to the lobby and the room closes.
    QVERIFY(!g.spectator.take(u"left"_s).isEmpty());
    // Asked of the hub directly, since nobody is left inside to receive a record. It is polled
    // because the room may close a little after the last message went out.
    QVERIFY(QTest::qWaitFor([&] { return server.server().hub().roomCount() == 0; }, 5000));
    g.host.send(J{{u"t"_s, u"join"_s}, {u"id"_s, g.room.str(u"id"_s)}});
    QCOMPARE(g.host.take(u"error"_s).str(u"msg"_s), u"room_not_found"_s);
}

void RoomsTest::chatAndItsStops()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // The blanks around the text are gone in what the others receive. The line also comes back to
    // its sender, and the spectator gets it too.
    g.player.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"  مرحبا بالجميع  "_s}});
    for (Player* p : g.everyone()) {
        const J line = p->take(u"chat"_s);
        QCOMPARE(line.str(u"from"_s), u"Pari"_s);
        QCOMPARE(line.str(u"text"_s), u"مرحبا بالجميع"_s);
    }
    g.host.send(J{{u"t"_s, u"chat_mute"_s}, {u"seat"_s, 2}});
    // Seat 2 is Pari's. The mute and the next line come over different sockets, which have no
    // order between them, so the test waits for the mute to show before Pari writes.
    QVERIFY(QTest::qWaitFor([&] { return g.player.record().list(u"cmute"_s).size() == 1; }, 5000));
    g.player.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"hello"_s}});
    QCOMPARE(g.player.take(u"error"_s).str(u"msg"_s), u"chat_off"_s);
    g.host.send(J{{u"t"_s, u"chat_all"_s}, {u"on"_s, true}});
    // The same wait for the stop that covers the whole room. It holds for the moderator as well as
    // for the spectator: being moderator gives no right to talk here.
    QVERIFY(QTest::qWaitFor([&] { return g.mod.record().boolean(u"chatOff"_s); }, 5000));
    for (Player* p : {&g.mod, &g.spectator}) {
        p->send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"hello"_s}});
        QCOMPARE(p->take(u"error"_s).str(u"msg"_s), u"chat_off"_s);
    }
    // The host may still talk.
    g.host.skip();
    g.host.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"انتهى الوقت"_s}});
    QCOMPARE(g.host.take(u"chat"_s).str(u"text"_s), u"انتهى الوقت"_s);
    // And chat outside a room has nowhere to go.
    Player alone(server);
    QVERIFY(alone.enter(u"Alone"_s));
    alone.send(J{{u"t"_s, u"chat"_s}, {u"text"_s, u"anyone?"_s}});
    QCOMPARE(alone.take(u"error"_s).str(u"msg"_s), u"room_not_found"_s);
}

void RoomsTest::voiceChannel()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // Seats 0, 2 and 3 join the voice channel. The moderator stays in the room but out of voice,
    // to show the difference between the two.
    for (Player* p : {&g.host, &g.player, &g.target}) {
        p->send(J{{u"t"_s, u"voicejoin"_s}});
        QVERIFY(!p->take(u"voice_peers"_s).isEmpty());
    }
    // Tarek may have had more than one such message, as others joined. The last one tells him his
    // own seat, 3.
    QCOMPARE(g.target.all(u"voice_peers"_s).last().integer(u"me"_s), 3);
    QVERIFY(QTest::qWaitFor(
        [&] { return text(*g.mod.record().obj(u"voice"_s)->find(u"joined"_s)) == u"[0,2,3]"_s; },
        5000));
    // Open microphones carry frames to the others in voice only.
    g.player.send(J{{u"t"_s, u"voicemic"_s}});
    // Sound sent with the microphone closed is thrown away, so the frame has to wait until the
    // record shows it open.
    QVERIFY(QTest::qWaitFor([&] { return g.player.record().obj(u"voiceMe"_s)->boolean(u"mic"_s); },
                            5000));
    // 960 bytes become 1280 characters of base64. The listeners must get exactly this text, so the
    // sound passes through unchanged.
    const QString frame = QString::fromLatin1(QByteArray(960, '\x7f').toBase64());
    g.player.send(J{{u"t"_s, u"vaudio"_s}, {u"d"_s, frame}});
    QCOMPARE(g.host.take(u"vaudio"_s).str(u"d"_s), frame);
    QCOMPARE(g.target.take(u"vaudio"_s).str(u"d"_s), frame);
    QVERIFY2(!g.mod.sees(u"vaudio"_s, 200), "not in voice: no audio");
    QVERIFY2(!g.player.sees(u"vaudio"_s, 50), "nobody hears themselves");
    // Restricted voice: only the host and those allowed may speak; others may ask.
    g.host.send(J{{u"t"_s, u"voice_all"_s}, {u"on"_s, false}});
    QVERIFY(QTest::qWaitFor(
        [&] { return !g.player.record().obj(u"voiceMe"_s)->boolean(u"canSpeak"_s); }, 5000));
    // Restricting voice also closes a microphone that was open; it doesn't merely keep new ones
    // from opening.
    QCOMPARE(g.player.record().obj(u"voiceMe"_s)->boolean(u"mic"_s), false);
    g.player.send(J{{u"t"_s, u"voicemic"_s}});
    QCOMPARE(g.player.take(u"error"_s).str(u"msg"_s), u"forbidden"_s);
    g.host.skip();
    // Sent ahead of the request on the same socket, so the server handles the frame first. When
    // the host hears of the request, the frame has already been dealt with, and the later check
    // that Tarek got none needs just a short wait.
    g.player.send(J{{u"t"_s, u"vaudio"_s}, {u"d"_s, frame}});
    g.player.send(J{{u"t"_s, u"voice_request"_s}});
    const J asked = g.host.take(u"event"_s, 5000);
    QVERIFY(asked.str(u"text"_s).contains(u"Pari"_s));
    QVERIFY(QTest::qWaitFor(
        [&] { return text(*g.host.record().obj(u"voice"_s)->find(u"req"_s)) == u"[2]"_s; }, 5000));
    QVERIFY2(!g.target.sees(u"vaudio"_s, 100), "a closed microphone sends nothing");
    // Granting does two things: Pari becomes one of those allowed to speak, and her seat leaves
    // the list of requests, which goes from [2] back to [].
    g.host.send(J{{u"t"_s, u"voice_grant"_s}, {u"seat"_s, 2}});
    QVERIFY(QTest::qWaitFor(
        [&] { return g.player.record().obj(u"voiceMe"_s)->boolean(u"allowed"_s); }, 5000));
    QCOMPARE(g.player.record().obj(u"voiceMe"_s)->boolean(u"canSpeak"_s), true);
    QCOMPARE(text(*g.host.record().obj(u"voice"_s)->find(u"req"_s)), u"[]"_s);
    // Muted by the host: the microphone closes and stays closed.
    g.player.send(J{{u"t"_s, u"voicemic"_s}});
    QVERIFY(QTest::qWaitFor([&] { return g.player.record().obj(u"voiceMe"_s)->boolean(u"mic"_s); },
                            5000));
    // The permission given before doesn't help against a mute: canSpeak turns false although the
    // seat had been allowed.
    g.host.send(J{{u"t"_s, u"voice_mute"_s}, {u"seat"_s, 2}, {u"on"_s, true}});
    QVERIFY(QTest::qWaitFor([&] { return !g.player.record().obj(u"voiceMe"_s)->boolean(u"mic"_s); },
                            5000));
    QCOMPARE(g.player.record().obj(u"voiceMe"_s)->boolean(u"canSpeak"_s), false);
    // The channel goes from [0,2,3] to [0,3], while Pari keeps her seat in the room.
    g.player.send(J{{u"t"_s, u"voiceleave"_s}});
    QVERIFY(QTest::qWaitFor(
        [&] { return text(*g.mod.record().obj(u"voice"_s)->find(u"joined"_s)) == u"[0,3]"_s; },
        5000));
}

void RoomsTest::sharedSoundChunks()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // Sharing and listening both need a place in the voice channel. The moderator gets none, for
    // the refusals below.
    for (Player* p : {&g.host, &g.player}) {
        p->send(J{{u"t"_s, u"voicejoin"_s}});
        QVERIFY(!p->take(u"voice_peers"_s).isEmpty());
    }
    const QString id = g.room.str(u"id"_s);
    // These requests are plain HTTP and carry the token in the address. It is percent-encoded
    // because a character such as "+" or "&" would otherwise change its meaning there. A negative
    // after leaves that part out.
    auto path = [&](Player& p, const QString& what, const QString& room, qint64 after = -1) {
        QString out = u"/voice/"_s + what + u"?token="_s +
                      QString::fromLatin1(QUrl::toPercentEncoding(p.token)) + u"&room="_s + room;
        if (after >= 0)
            out += u"&after="_s + QString::number(after);
        return out;
    };
    // Sends one chunk and returns the HTTP status. The wait runs the event loop, and without an
    // answer in ten seconds the status attribute is missing and the result is 0, which no check
    // here accepts.
    auto upload = [&](Player& p, const QString& room, const QByteArray& pcm) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(server.url() + path(p, u"chunk"_s, room)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/octet-stream"_s);
        QNetworkReply* reply = nam.post(request, pcm);
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10'000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    };
    const QByteArray second(16000, '\x01');
    // Only a player in this room's voice may share, and only in this room.
    QCOMPARE(upload(g.mod, id, second), 403);
    QCOMPARE(upload(g.host, u"elsewhere"_s, second), 403);
    // The sender and the room are right this time and the 15 bytes are not, hence 400 and not 403.
    QCOMPARE(upload(g.host, id, QByteArray(15, '\x01')), 400);
    // A listener that just arrived starts from now.
    const Player::Reply first = g.player.get(path(g.player, u"chunks"_s, id, 0));
    // Nothing has been shared yet, so the last number is 0 and the list is empty.
    QCOMPARE(QString::fromUtf8(first.raw), u"{\"last\":0,\"chunks\":[]}"_s);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(upload(g.host, id, second), 200);
    // No request starts the sharing: uploading is enough. The record then names the one who
    // shares.
    QVERIFY(QTest::qWaitFor(
        [&] { return g.player.record().obj(u"voice"_s)->obj(u"share"_s).has_value(); }, 5000));
    QCOMPARE(g.player.record().obj(u"voice"_s)->obj(u"share"_s)->str(u"name"_s), u"Hala"_s);
    // Chunks are numbered from 1, and after names the last one already heard. Three were uploaded,
    // so asking after 1 gives numbers 2 and 3.
    const Player::Reply after1 = g.player.get(path(g.player, u"chunks"_s, id, 1));
    QCOMPARE(after1.status, 200);
    QCOMPARE(after1.body.lng(u"last"_s), 3);
    QCOMPARE(int(after1.body.list(u"chunks"_s).size()), 2);
    // Uploaded as raw bytes, handed out as base64 inside JSON.
    QCOMPARE(after1.body.list(u"chunks"_s).front().object()->str(u"d"_s),
             QString::fromLatin1(second.toBase64()));
    // The sharer does not get their own sound back; others outside voice get nothing.
    QCOMPARE(int(g.host.get(path(g.host, u"chunks"_s, id, 1)).body.list(u"chunks"_s).size()), 0);
    QCOMPARE(g.mod.get(path(g.mod, u"chunks"_s, id, 1)).status, 403);
    // A bounded history: old chunks fall away.
    for (int i = 0; i < 40; ++i)
        QCOMPARE(upload(g.host, id, second), 200);
    // Three chunks and forty more make 43. Asked after 1 there would be 42 to send, but 30 are
    // kept, so the listener gets numbers 14 to 43 and has missed the others.
    const Player::Reply late = g.player.get(path(g.player, u"chunks"_s, id, 1));
    QCOMPARE(late.body.lng(u"last"_s), 43);
    QCOMPARE(int(late.body.list(u"chunks"_s).size()), 30);
    // Someone else may not share over the sharer.
    QCOMPARE(upload(g.player, id, second), 403);
    g.host.send(J{{u"t"_s, u"share_stop"_s}});
    // The upload below is accepted only once the place is free, so the test waits until the record
    // no longer names anyone.
    QVERIFY(QTest::qWaitFor(
        [&] { return !g.player.record().obj(u"voice"_s)->obj(u"share"_s).has_value(); }, 5000));
    QCOMPARE(upload(g.player, id, second), 200);
}

void RoomsTest::savedTables()
{
    FIXTURE(server);
    Player p(server);
    QVERIFY(p.enter(u"Tamer"_s));
    // Passes over earlier messages first, so the list or error taken next belongs to this save.
    auto save = [&](const QString& name, const QString& game, int max, bool isPrivate) {
        p.skip();
        p.send(J{{u"t"_s, u"table_save"_s},
                 {u"name"_s, name},
                 {u"game"_s, game},
                 {u"max"_s, max},
                 {u"private"_s, isPrivate}});
    };
    save(u"لودو"_s, u"ludo"_s, 4, false);
    QCOMPARE(text(*p.take(u"tables"_s).find(u"list"_s)),
             u"[{\"name\":\"لودو\",\"game\":\"ludo\",\"max\":4,\"private\":false}]"_s);
    // The game's seat limits apply, as for a room.
    save(u"Friday"_s, u"uno"_s, 12, true);
    save(u"Cards"_s, u"spades"_s, 6, false);
    save(u"Race"_s, u"carrace"_s, 3, false);
    // all() counts messages that were taken or passed over too: the list from the first save and
    // three more make four. Waiting for the fourth means that all three saves are done.
    QVERIFY(QTest::qWaitFor([&] { return p.all(u"tables"_s).size() == 4; }, 5000));
    // Friday asked for 12 seats, too many for uno, and was stored with 4. Six for spades and three
    // for carrace are within range and stay. The tables keep the order in which they were saved.
    QCOMPARE(text(*p.all(u"tables"_s).last().find(u"list"_s)),
             u"[{\"name\":\"لودو\",\"game\":\"ludo\",\"max\":4,\"private\":false},"
             "{\"name\":\"Friday\",\"game\":\"uno\",\"max\":4,\"private\":true},"
             "{\"name\":\"Cards\",\"game\":\"spades\",\"max\":6,\"private\":false},"
             "{\"name\":\"Race\",\"game\":\"carrace\",\"max\":3,\"private\":false}]"_s);
    // A fifth is refused; the same name again replaces the table.
    save(u"Fifth"_s, u"uno"_s, 4, false);
    QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"illegal"_s);
    // The name matches Friday without regard to case, so this replaces a table and is accepted
    // although four are stored. The new one keeps the second place and takes the new spelling and
    // settings.
    save(u"friday"_s, u"uno"_s, 6, false);
    QCOMPARE(text(p.take(u"tables"_s).list(u"list"_s)[1]),
             u"{\"name\":\"friday\",\"game\":\"uno\",\"max\":6,\"private\":false}"_s);
    save(u"Bad"_s, u"chess"_s, 4, false);
    QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"illegal"_s);
    // Opening one makes a room from it; deleting it leaves the others.
    p.send(J{{u"t"_s, u"table_open"_s}, {u"name"_s, u"Cards"_s}});
    const J room = *p.take(u"room"_s).obj(u"room"_s);
    QCOMPARE(room.str(u"game"_s), u"spades"_s);
    QCOMPARE(room.integer(u"max"_s), 6);
    // Tamer is still in the room made from Cards, and opening a table follows the same rule as
    // joining: one room at a time.
    p.send(J{{u"t"_s, u"table_open"_s}, {u"name"_s, u"Race"_s}});
    QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"already_in_room"_s);
    // Deleting ignores case as well, and it works while the room made from the table is open.
    p.send(J{{u"t"_s, u"table_del"_s}, {u"name"_s, u"CARDS"_s}});
    QCOMPARE(int(p.take(u"tables"_s).list(u"list"_s).size()), 3);
    p.send(J{{u"t"_s, u"table_open"_s}, {u"name"_s, u"Nothing"_s}});
    QCOMPARE(p.take(u"error"_s).str(u"msg"_s), u"room_not_found"_s);
    // Another player has tables of their own.
    Player q(server);
    QVERIFY(q.enter(u"Other"_s));
    q.send(J{{u"t"_s, u"tables"_s}});
    QCOMPARE(text(*q.take(u"tables"_s).find(u"list"_s)), u"[]"_s);
}

void RoomsTest::lostConnectionKeepsThePlace()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // 1001 is the WebSocket code for an endpoint that is going away. It has to be treated as a
    // lost connection, with the seat kept, and the room is told about it.
    g.player.close(1001);
    QVERIFY(g.host.take(u"event"_s).str(u"text"_s).contains(u"Pari"_s));
    // Back within the minute: the same seat, and the room comes again.
    QCOMPARE(g.player.connectSocket(), 0);
    QVERIFY(!g.player.take(u"hello"_s).isEmpty());
    // Pari sends no join: the room comes by itself after the hello. Seat 2 below is the one she
    // had before.
    const J again = *g.player.take(u"room"_s).obj(u"room"_s);
    QCOMPARE(again.obj(u"voiceMe"_s)->integer(u"seat"_s), 2);
    // Gone for longer: the seat is given up.
    g.target.close(1006);
    // Five people less one make four sessions. The server has to have noticed the loss before time
    // is moved on, or the time for coming back would not have begun to run.
    QVERIFY(QTest::qWaitFor([&] { return server.server().hub().sessionCount() == 4; }, 5000));
    // One second more than the time allowed, passed in steps of one second, so the seat is
    // certainly overdue.
    server.advance(server::Hub::awayGraceMs + 1000, 1000);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return text(*g.host.record().find(u"players"_s)) == u"[\"Hala\",\"Mazen\",\"Pari\"]"_s;
        },
        5000));
    // Coming back too late still works as a connection. Only the room is lost, so after the hello
    // nothing more arrives.
    QCOMPARE(g.target.connectSocket(), 0);
    QVERIFY(!g.target.take(u"hello"_s).isEmpty());
    QVERIFY2(!g.target.sees(u"room"_s, 200), "no room any more");
}

void RoomsTest::invitations_data()
{
    // The first column steers invitations(): what starts with "offline" is someone who has left,
    // and the other words choose a name or a setting. An empty error means the invitation goes
    // out.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("error");
    QTest::newRow("online player") << u"online"_s << u"invite"_s << u""_s;
    QTest::newRow("by user name in another case") << u"online upper"_s << u"invite"_s << u""_s;
    // The plain invitation reaches people who are connected. For others the answer points to the
    // paid one, sent as invite_off.
    QTest::newRow("offline player") << u"offline"_s << u"invite"_s << u"invite_offline_paid"_s;
    QTest::newRow("offline, paid without coins")
        << u"offline"_s << u"invite_off"_s << u"not_enough_coins"_s;
    QTest::newRow("offline, paid") << u"offline rich"_s << u"invite_off"_s << u""_s;
    QTest::newRow("oneself") << u"self"_s << u"invite"_s << u"invite_self"_s;
    QTest::newRow("nobody") << u"nobody"_s << u"invite"_s << u"user_not_found"_s;
    QTest::newRow("friends only") << u"friends only"_s << u"invite"_s << u"pm_closed"_s;
    QTest::newRow("outside a room") << u"no room"_s << u"invite"_s << u"room_not_found"_s;
}

void RoomsTest::invitations()
{
    QFETCH(QString, who);
    QFETCH(QString, type);
    QFETCH(QString, error);
    FIXTURE(server);
    Player host(server), friendOf(server);
    QVERIFY(host.enter(u"Hala"_s));
    QVERIFY(friendOf.enter(u"Faris"_s));
    // Stays empty in the row without a room. That row ends at its error, before the code is
    // needed.
    J r;
    // The room is private, so the friend can't find it in the list and really depends on the code
    // in the note.
    if (who != u"no room"_s)
        r = create(host, u"uno"_s, 4, true);
    QString name = u"Faris"_s;
    // The inviter's own name is given in lower case, so recognising oneself has to ignore case
    // too.
    if (who == u"online upper"_s)
        name = u"FARIS"_s;
    else if (who == u"self"_s)
        name = u"hala"_s;
    else if (who == u"nobody"_s)
        name = u"Nobody"_s;
    if (who.startsWith(u"offline"_s))
        friendOf.close(1000, u"bye"_s);
    // Written straight into the database, for all accounts. The invitation costs 10, so 25 becomes
    // the 15 checked below; the row without coins leaves the accounts as they were.
    if (who == u"offline rich"_s)
        server.server().db().change(u"UPDATE accounts SET coins = 25"_s);
    if (who == u"friends only"_s) {
        // Changing the setting is answered with a hello. The second take passes over another one
        // if it comes within a second, and its result doesn't matter.
        friendOf.send(J{{u"t"_s, u"priv"_s}, {u"inv"_s, u"friends"_s}});
        QVERIFY(!friendOf.take(u"hello"_s).isEmpty());
        friendOf.take(u"hello"_s, 1000);
    }
    // Whether the friend counts as offline depends on what the server has noticed. The test waits
    // for one session, or two, before it sends the invitation.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return server.server().hub().sessionCount() == (who.startsWith(u"offline"_s) ? 1 : 2);
        },
        5000));
    host.skip();
    host.send(J{{u"t"_s, type}, {u"name"_s, name}});
    if (!error.isEmpty()) {
        QCOMPARE(host.take(u"error"_s).str(u"msg"_s), error);
        return;
    }
    QVERIFY(host.take(u"info"_s).list(u"lines"_s).front().string()->contains(u"Faris"_s));
    if (who.startsWith(u"offline"_s)) {
        // The new balance comes to the host in a hello, without being asked for.
        QCOMPARE(host.take(u"hello"_s).obj(u"me"_s)->integer(u"coins"_s), 15);
        // The friend was away when the invitation was sent. Signing in and connecting again shows
        // that it was kept for the account, since the same checks then apply to both kinds of
        // rows.
        QVERIFY(friendOf.signIn(u"Faris"_s));
        QCOMPARE(friendOf.connectSocket(), 0);
    }
    QCOMPARE(friendOf.take(u"notifcount"_s).integer(u"count"_s), 1);
    friendOf.send(J{{u"t"_s, u"notifs"_s}});
    const List notes = friendOf.take(u"notifs"_s).list(u"list"_s);
    QCOMPARE(int(notes.size()), 1);
    const QString note = notes.front().object()->str(u"text"_s);
    QVERIFY2(note.contains(u"Hala"_s) && note.contains(r.str(u"code"_s)), qPrintable(note));
    // The code in the note is how the invited player gets into the private room.
    friendOf.send(J{{u"t"_s, u"join"_s}, {u"code"_s, r.str(u"code"_s)}});
    QVERIFY(!friendOf.take(u"room"_s).isEmpty());
}

void RoomsTest::tableSwitchMovesTheHost()
{
    FIXTURE(server);
    Gathering g(server);
    QVERIFY(g.make());
    // Changed from its default, so a new room that merely started with default options could be
    // told from one that took over the old ones.
    g.host.send(J{{u"t"_s, u"setopt"_s}, {u"key"_s, u"stack"_s}, {u"value"_s, true}});
    QVERIFY(
        QTest::qWaitFor([&] { return g.host.record().obj(u"opts"_s)->boolean(u"stack"_s); }, 5000));
    g.player.send(J{{u"t"_s, u"table_switch"_s}});
    QCOMPARE(g.player.take(u"error"_s).str(u"msg"_s), u"forbidden"_s);
    // Passes over the records of the old room, so the next room taken is the new one.
    g.host.skip();
    g.host.send(J{{u"t"_s, u"table_switch"_s}});
    const J fresh = *g.host.take(u"room"_s).obj(u"room"_s);
    QVERIFY(fresh.str(u"id"_s) != g.room.str(u"id"_s));
    // The game, the six seats and the options come along, but the people don't: the new room
    // starts with its host alone.
    QCOMPARE(fresh.str(u"game"_s), u"uno"_s);
    QCOMPARE(fresh.integer(u"max"_s), 6);
    QCOMPARE(fresh.obj(u"opts"_s)->boolean(u"stack"_s), true);
    QCOMPARE(text(*fresh.find(u"players"_s)), u"[\"Hala\"]"_s);
    // The others hear the new table's code and can follow.
    const QString note = g.player.take(u"event"_s, 5000).str(u"text"_s);
    // Looks through all the events received, because the one with the code need not be the first;
    // other news of the room comes as events too.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const J& e : g.player.all(u"event"_s)) {
                if (e.str(u"text"_s).contains(fresh.str(u"code"_s)))
                    return true;
            }
            return false;
        },
        5000));
    Q_UNUSED(note);
    // The player is still seated in the old room and would be refused with already_in_room, so
    // leaving comes first.
    g.player.send(J{{u"t"_s, u"leave"_s}});
    QVERIFY(!g.player.take(u"left"_s).isEmpty());
    g.player.send(J{{u"t"_s, u"join"_s}, {u"code"_s, fresh.str(u"code"_s)}});
    // Being in the room with the new id shows that the code in the event was the new room's, not
    // the old one's.
    QCOMPARE(g.player.take(u"room"_s).obj(u"room"_s)->str(u"id"_s), fresh.str(u"id"_s));
}

QTEST_MAIN(RoomsTest)
#include "tst_rooms.moc"
