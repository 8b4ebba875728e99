// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Records.h"

#include <QTest>

using namespace velmora;

namespace {
// Read as UTF-8 because the literals hold Arabic text; the result is the object form that the of()
// readers take.
J parsed(const char* json)
{
    return asJ(Json::parse(QString::fromUtf8(json)));
}
} // namespace

// The typed records are read once per message: defaults, wrong kinds and the derived roles
// are decided here for every screen that reads them.
class RecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyRoomReadsTheDefaults()
    {
        const RoomRecord r = RoomRecord::of(J{});
        QCOMPARE(r.max, 4);
        QVERIFY2(r.voice.on, "a room without a voice object is open to every speaker");
        // -1 stands for no seat, since 0 is a real one.
        QCOMPARE(r.voiceMe.seat, -1);
        QVERIFY(r.players.isEmpty() && !r.started && r.stream.isEmpty());
        QCOMPARE(r.timer(), 0);
    }

    void wrongKindsKeepSeatPositions()
    {
        const RoomRecord r = RoomRecord::of(
            parsed(R"({"players":["أ",7,"ج"],"max":"6","voice":{"joined":[2,"1",null,0]},)"
                   R"("voiceMe":{"joined":1,"seat":"2"},"opts":{"timer":30}})"));
        // The 7 becomes an empty name and is not dropped; otherwise the third player would slide
        // from index 1 + 1 to index 1 and take another seat.
        QCOMPARE(r.players, (QStringList{QStringLiteral("أ"), QString(), QStringLiteral("ج")}));
        // The text "6" is not converted to a number, so the default of 4 stands.
        QCOMPARE(r.max, 4);
        // Here the entries are seat numbers themselves and their position means nothing, so the
        // wrong kinds are dropped: 2, "1", null, 0 leaves 2 and 0.
        QCOMPARE(r.voice.joined, (QList<int>{2, 0}));
        QVERIFY2(!r.voice.on, "a voice object without on is closed");
        QVERIFY2(!r.voiceMe.joined, "a number is not a boolean");
        QCOMPARE(r.voiceMe.seat, -1);
        QCOMPARE(r.timer(), 30);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("moderator");
        // The host counts as a moderator without being in mods, and names match whatever their
        // case.
        QTest::newRow("host, other case") << "SARA" << true << true;
        QTest::newRow("moderator") << "Omar" << false << true;
        QTest::newRow("player") << "ali" << false << false;
        // The mods list below holds an empty name on purpose: a client without a name must not
        // match it.
        QTest::newRow("no name") << "" << false << false;
    }
    void roles()
    {
        QFETCH(QString, me);
        QFETCH(bool, host);
        QFETCH(bool, moderator);
        const RoomRecord r = RoomRecord::of(parsed(R"({"host":"Sara","mods":["omar",""]})"));
        QCOMPARE(r.isHost(me), host);
        QCOMPARE(r.isModerator(me), moderator);
    }

    void bots()
    {
        QVERIFY(RoomRecord::isBot(QStringLiteral("بوت سريع")));
        // Beginning with the same letters is not enough; in the bot's name they stand as a word of
        // their own.
        QVERIFY(!RoomRecord::isBot(QStringLiteral("بوتان")));
        QVERIFY(!RoomRecord::isBot(QStringLiteral("سارة")));
    }

    void gameState()
    {
        QVERIFY2(!GameState::of(parsed(R"({"t":"state","view":[1]})")),
                 "a state without a view object is ignored whole");
        const auto s =
            GameState::of(parsed(R"({"t":"state","seat":2,"names":["a","b","c"],"view":{}})"));
        // Checked before the fields are read, as a rejected state gives an empty result.
        QVERIFY(s);
        QCOMPARE(s->seat, 2);
        QCOMPARE(s->names.size(), 3);
        // A missing seat reads as 0 here, unlike the -1 of voiceMe, and the message is read even
        // without its type.
        QCOMPARE(GameState::of(parsed(R"({"view":{}})"))->seat, 0);
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
