// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GameTable.h"

#include <QSet>
#include <QTest>

using namespace velmora;

// The one table of games: every list of games, the quiet ambience and the seat limits of the
// client and the server read it, so its facts are checked here once.
class GameTableTest : public QObject
{
    Q_OBJECT
private slots:
    void orderAndNames()
    {
        // The first, sixth and last entries pin the order: a game put in before uno moves it from
        // index 5 and fails here.
        QCOMPARE(GAME_NAMES.front().id.toString(), QStringLiteral("domino"));
        QCOMPARE(GAME_NAMES[5].id.toString(), QStringLiteral("uno"));
        QCOMPARE(GAME_NAMES.back().id.toString(), QStringLiteral("survival"));
        QCOMPARE(gameName(u"estate"), QStringLiteral("ملاك المدن"));
        // An id that is not in the table comes back unchanged as its own name.
        QCOMPARE(gameName(u"chess"), QStringLiteral("chess"));
        // A set keeps a repeated value once, so a table of 31 entries with one repeat would give
        // 30. Adding a game means raising the counts here and in flags().
        QSet<QString> ids, names;
        for (const GameInfo& g : GAME_NAMES) {
            ids.insert(g.id.toString());
            names.insert(g.name.toString());
        }
        QVERIFY2(ids.size() == 31 && names.size() == 31, "every id and name is listed once");
    }

    void flags()
    {
        QStringList realtime, quiet;
        for (const GameInfo& g : GAME_NAMES) {
            if (g.realtime)
                realtime.append(g.id.toString());
            if (g.quietAmbience)
                quiet.append(g.name.toString());
            // The rule runs one way only: with 9 real-time games among 18 quiet ones, the other 9
            // are quiet without being real-time.
            QVERIFY2(!g.realtime || g.quietAmbience, "a real-time game is an action game");
        }
        QCOMPARE(realtime.size(), 9);
        QCOMPARE(quiet.size(), 18);
        // The lookup takes the displayed title, not the id; the lobby's title, checked last, is
        // not quiet either.
        QVERIFY(isQuietGameTitle(u"ركلات الجزاء"));
        QVERIFY(isQuietGameTitle(u"فرسان المعرفة"));
        QVERIFY(!isQuietGameTitle(u"أونو"));
        QVERIFY(!isQuietGameTitle(u"الردهة"));
    }

    // A count the game does not allow falls back to 4 and is not cut to the nearest limit: uno
    // keeps 10, but 11 gives 4, not 10.
    void seats_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("seats");
        QTest::newRow("uno ten") << "uno" << 10 << 10;
        QTest::newRow("uno eleven") << "uno" << 11 << 4;
        QTest::newRow("estate ten") << "estate" << 10 << 10;
        QTest::newRow("spades two") << "spades" << 2 << 2;
        QTest::newRow("spades six") << "spades" << 6 << 6;
        QTest::newRow("spades seven") << "spades" << 7 << 4;
        QTest::newRow("scopa six") << "scopa" << 6 << 6;
        QTest::newRow("ludo four") << "ludo" << 4 << 4;
        QTest::newRow("ludo five") << "ludo" << 5 << 4;
        QTest::newRow("one seat") << "domino" << 1 << 4;
        // For an unknown game even an ordinary count such as 3 is replaced by 4.
        QTest::newRow("unknown game") << "chess" << 3 << 4;
    }
    void seats()
    {
        QFETCH(QString, game);
        QFETCH(int, asked);
        QFETCH(int, seats);
        QCOMPARE(seatsFor(game, asked), seats);
    }
};

QTEST_GUILESS_MAIN(GameTableTest)
#include "tst_game_table.moc"
