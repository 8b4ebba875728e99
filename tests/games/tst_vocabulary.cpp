// SPDX-License-Identifier: GPL-3.0-or-later
// The words the games speak for the server's codes.
#include "GameKit.h"

#include "games/Vocabulary.h"

using namespace velmora;
using namespace velmora::test;

// Checks, as exact text, the Arabic that the vocabulary functions give for card codes, board
// positions and game totals, and the sounds each game's tour lists. Qt Test runs a slot once for
// each row of the matching _data slot, so a row holds the input and the wording or value it must
// give. The last two slots have no rows: one joins a list and writes JSON, the other feeds views
// to a GameKit and reads them back through its Games object. Malformed codes have rows too, which
// pins the fallback text as firmly as the normal text.
class TestVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void cards_data()
    {
        // A row's values are streamed in the order of these columns, and QFETCH looks them up by
        // the same name and type, so a change here has to be made in every row and in cards() as
        // well. Qt Test stores a streamed string literal as a QString.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("spoken");
        // Standard pack: the rank's name or number, a space, the suit.
        QTest::newRow("ace of spades") << "std"
                                       << "S14"
                                       << "آص سباتي";
        QTest::newRow("nine of hearts") << "std"
                                        << "H9"
                                        << "٩ قلوب";
        QTest::newRow("jack of diamonds") << "std"
                                          << "D11"
                                          << "ولد ديناري";
        // Picture cards in this pack run 11, 12, 13 and the ace is 14, so S14 is the ace of
        // spades.
        QTest::newRow("queen") << "std"
                               << "H12"
                               << "بنت قلوب";
        QTest::newRow("king") << "std"
                              << "C13"
                              << "شايب بستوني";
        QTest::newRow("five of clubs") << "std"
                                       << "C5"
                                       << "٥ بستوني";
        QTest::newRow("ten") << "std"
                             << "S10"
                             << "١٠ سباتي";
        // The suit word comes out empty but the separator stays, so the expected text ends in a
        // space. Trimming it here would fail the row.
        QTest::newRow("unknown suit keeps the space") << "std"
                                                      << "X7"
                                                      << "٧ ";
        // A rank that doesn't parse is read as zero, so the suit is still spoken.
        QTest::newRow("rank not a number") << "std"
                                           << "Hq"
                                           << "٠ قلوب";
        QTest::newRow("short code") << "std"
                                    << "S"
                                    << "٠ سباتي";
        // Both fallbacks at once: zero for the rank, nothing for the suit, and the space between
        // them.
        QTest::newRow("empty code") << "std"
                                    << ""
                                    << "٠ ";
        // Italian pack.
        QTest::newRow("seven of coins") << "scopa"
                                        << "D7"
                                        << "٧ ديناري";
        // The ace is 1 in this pack, not 14.
        QTest::newRow("ace of clubs") << "scopa"
                                      << "C1"
                                      << "آص بستوني";
        QTest::newRow("Italian jack") << "scopa"
                                      << "S8"
                                      << "ولد سباتي";
        // The same code, H9, is the nine of hearts in the standard pack. Here 8, 9 and 10 are the
        // jack, queen and king, so the family has to be known before a code can be read.
        QTest::newRow("Italian queen") << "scopa"
                                       << "H9"
                                       << "بنت قلوب";
        QTest::newRow("Italian king") << "scopa"
                                      << "D10"
                                      << "شايب ديناري";
        // Unlike the standard pack, a rank that isn't a number isn't turned into zero: its letters
        // stay and its digits become Arabic ones, so x2 gives x٢.
        QTest::newRow("Italian odd rank kept as written") << "scopa"
                                                          << "Cx2"
                                                          << "x٢ بستوني";
        // Uno.
        QTest::newRow("red seven") << "uno"
                                   << "R7"
                                   << "٧ حمراء";
        QTest::newRow("yellow zero") << "uno"
                                     << "Y0"
                                     << "٠ صفراء";
        // The code puts the colour letter first and the kind after it; the spoken text reverses
        // them, kind and then colour.
        QTest::newRow("blue reverse") << "uno"
                                      << "Brev"
                                      << "عكس زرقاء";
        QTest::newRow("green draw two") << "uno"
                                        << "Gdraw2"
                                        << "اسحب اثنتين خضراء";
        QTest::newRow("red skip") << "uno"
                                  << "Rskip"
                                  << "تخطي حمراء";
        // A wild card has no colour, and its text has no trailing space either. Its code must be
        // matched whole, not split into a first letter and a rest.
        QTest::newRow("wild") << "uno"
                              << "wild"
                              << "وايلد";
        QTest::newRow("wild draw four") << "uno"
                                        << "wild4"
                                        << "وايلد اسحب أربعة";
        QTest::newRow("unknown kind") << "uno"
                                      << "Gfoo"
                                      << "٠ خضراء";
        QTest::newRow("unknown colour") << "uno"
                                        << "P3"
                                        << "٣ ";
        QTest::newRow("Uno empty code") << "uno"
                                        << ""
                                        << "٠ ";
    }
    void cards()
    {
        QFETCH(QString, family);
        QFETCH(QString, code);
        QFETCH(QString, spoken);
        // Any family other than std and scopa falls through to the Uno wording, so a misspelt
        // family in a row would be tested as Uno.
        const QString text = family == u"std"     ? cardStd(code)
                             : family == u"scopa" ? cardScopa(code)
                                                  : unoText(code);
        QCOMPARE(text, spoken);
    }

    // The rows sit on both sides of each boundary: 0 to 50 is on the table with a step count, 51
    // to 56 is the final lane, and 57 or more has arrived.
    void tokens_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("at home") << -1 << "في القاعدة";
        QTest::newRow("start") << 0 << "على الطاولة، قطعت ٠ خطوة";
        QTest::newRow("50") << 50 << "على الطاولة، قطعت ٥٠ خطوة";
        QTest::newRow("51") << 51 << "في ممر الوصول";
        QTest::newRow("56") << 56 << "في ممر الوصول";
        QTest::newRow("57") << 57 << "وصلت للنهاية";
        QTest::newRow("beyond") << 90 << "وصلت للنهاية";
        // Home is exactly -1, not every negative number. -7 is spoken as a step count, with the
        // minus sign before the Arabic digit.
        QTest::newRow("below home") << -7 << "على الطاولة، قطعت -٧ خطوة";
    }
    void tokens()
    {
        QFETCH(int, steps);
        QFETCH(QString, spoken);
        QCOMPARE(tokenText(steps), spoken);
    }

    void ninetyNine_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("hint");
        // The ace adds 1 with an empty pick, 40 to 41, and 11 with "high", 40 to 51. The hint is
        // the same in both rows because nineHint isn't given the pick.
        QTest::newRow("ace low") << 1 << 40 << "" << 41 << "يزيد واحدًا أو إحدى عشرة، وتختار";
        QTest::newRow("ace high") << 1 << 40 << "high" << 51 << "يزيد واحدًا أو إحدى عشرة، وتختار";
        QTest::newRow("two halves") << 2 << 60 << "" << 30 << "ينصّف المجموع إلى ٣٠، المجموع ٣٠";
        // 51 is odd, so the two doubles it to 102 instead of halving. That also passes 66, but the
        // hint speaks only the warning of a lost round, which takes precedence.
        QTest::newRow("two doubles an odd total")
            << 2 << 51 << "" << 102 << "يضاعف المجموع إلى ١٠٢، المجموع ١٠٢. خطر، تخسر الجولة";
        // 48 is even and still doubles, while 60 above is halved, so being even isn't enough: the
        // total must also be large enough.
        QTest::newRow("two doubles a small total")
            << 2 << 48 << "" << 96 << "يضاعف المجموع إلى ٩٦، المجموع ٩٦. خطر، تتجاوز ستة وستين";
        QTest::newRow("four reverses")
            << 4 << 40 << "" << 40 << "يعكس اتجاه اللعب، والمجموع يبقى ٤٠، المجموع ٤٠";
        QTest::newRow("nine holds") << 9 << 98 << "" << 98 << "لا يغيّر المجموع، المجموع ٩٨";
        QTest::newRow("ten up") << 10 << 20 << "" << 30 << "يزيد عشرة أو ينقص عشرة، وتختار";
        QTest::newRow("ten down") << 10 << 20 << "minus" << 10 << "يزيد عشرة أو ينقص عشرة، وتختار";
        // Landing exactly on 33, here 23 + 10, costs the others a point; the row from 30 to 37
        // passes it and gets a warning instead.
        QTest::newRow("jack skips") << 11 << 23 << "" << 33
                                    << "يضيف عشرة ويتخطى دور اللاعب التالي، المجموع ٣٣. يخسر "
                                       "الباقون نقطة";
        QTest::newRow("queen") << 12 << 89 << "" << 99 << "يضيف عشرة، المجموع ٩٩. الفوز بالجولة";
        QTest::newRow("king past 66")
            << 13 << 60 << "" << 70 << "يضيف عشرة، المجموع ٧٠. خطر، تتجاوز ستة وستين";
        // The warning belongs to the move that crosses 66. From 60 to 70 it is spoken, from 70 to
        // 80 it isn't, since 66 was already behind.
        QTest::newRow("king beyond 66 already") << 13 << 70 << "" << 80 << "يضيف عشرة، المجموع ٨٠";
        QTest::newRow("five reaches 66")
            << 5 << 61 << "" << 66 << "يضيف ٥، المجموع ٦٦. يخسر الباقون نقطة";
        QTest::newRow("seven past 33")
            << 7 << 30 << "" << 37 << "يضيف ٧، المجموع ٣٧. خطر، تتجاوز ثلاثة وثلاثين";
    }
    void ninetyNine()
    {
        QFETCH(int, rank);
        QFETCH(int, total);
        QFETCH(QString, pick);
        QFETCH(int, next);
        QFETCH(QString, hint);
        QCOMPARE(nineOut(rank, total, pick), next);
        // The hint gets the total before the card is played and works out the new one itself.
        QCOMPARE(nineHint(rank, total), hint);
    }

    void ninetyNineNames_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("name");
        QTest::newRow("ace") << 1 << "آص";
        QTest::newRow("seven") << 7 << "٧";
        // Ten is a word here, while seven stays a digit and cardStd gives ten in digits.
        QTest::newRow("ten") << 10 << "عشرة";
        QTest::newRow("jack") << 11 << "ولد";
        QTest::newRow("queen") << 12 << "بنت";
        QTest::newRow("king") << 13 << "شايب";
    }
    void ninetyNineNames()
    {
        QFETCH(int, rank);
        QFETCH(QString, name);
        QCOMPARE(nineName(rank), name);
    }

    void soundTours_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QStringList>("sounds");
        // Each expected tour is the game's own sounds followed by these five, and the order counts
        // because the lists are compared whole.
        const QStringList common{"whistle_start", "whistle_end", "win", "lose", "error"};
        QTest::newRow("dice and boards")
            << "ludo" << QStringList{"turn", "dice", "move", "coin"} + common;
        QTest::newRow("action") << "zombie"
                                << QStringList{"turn", "hit", "goal", "danger", "power"} + common;
        QTest::newRow("cards") << "uno" << QStringList{"turn", "place", "draw", "shuffle"} + common;
        // A game with no group of its own gets the card sounds instead of an empty tour.
        QTest::newRow("anything else is cards")
            << "chess" << QStringList{"turn", "place", "draw", "shuffle"} + common;
    }
    void soundTours()
    {
        QFETCH(QString, game);
        QFETCH(QStringList, sounds);
        QStringList played;
        for (const TourEntry& entry : tourFor(game)) {
            played.append(entry.sound);
            QVERIFY2(entry.name.startsWith(QStringLiteral("صوت ")), qPrintable(entry.name));
        }
        // QCOMPARE leaves the slot when the lists differ, so the loop after it checks the same
        // sounds the tour really gave.
        QCOMPARE(played, sounds);
        // Every sound of a tour is one the players' sound set can play.
        for (const QString& sound : sounds)
            QVERIFY2(GameKit::sounds.contains(sound), qPrintable(sound));
    }

    void lists()
    {
        // jn passes each code through the given function and puts the Arabic comma and a space
        // between the results.
        QCOMPARE(jn(QStringList{"R7", "wild", "Brev"}, unoText),
                 QStringLiteral("٧ حمراء، وايلد، عكس زرقاء"));
        QCOMPARE(jn(QStringList{}, unoText), QString());
        QCOMPARE(Json::write(j({{QStringLiteral("card"), QStringLiteral("wild")},
                                {QStringLiteral("color"), QStringLiteral("B")}})),
                 QStringLiteral(R"({"card":"wild","color":"B"})"));
    }

    void spokenHandAndTrick()
    {
        GameKit kit;
        kit.room(QStringLiteral("spades"));
        // The first argument is the seat the player sits in: with seat 1, the card played by p 1
        // is spoken as "you", and the one by p 0 under that player's name.
        kit.state(1, R"({"hand":["S14","H9"],"trick":[{"p":0,"c":"D11"},{"p":1,"c":"C5"}]})");
        Games& games = kit.games();
        // Drops what entering the room and the first state recorded, so the comparison below sees
        // only what handSpeak says.
        kit.clear();
        handSpeak(games, games.view());
        QCOMPARE(kit.record, QStringList{"said (not logged): أوراقك: آص سباتي، ٩ قلوب"});
        // The last entry of the trick is the one spoken. An absent result becomes an empty string
        // here, so it fails as a text difference.
        QCOMPARE(trickLast(games, games.view()).value_or(QString()),
                 QStringLiteral("آخر ورقة: أنت لعب ٥ بستوني"));
        kit.state(1, R"({"hand":[],"trick":[{"p":0,"c":"D11"}]})");
        QCOMPARE(trickLast(games, games.view()).value_or(QString()),
                 QStringLiteral("آخر ورقة: سارة لعب ولد ديناري"));
        // No card gives an empty optional, not an empty sentence, so a caller can tell that there
        // is nothing to say.
        kit.state(1, R"({"trick":[]})");
        QVERIFY2(!trickLast(games, games.view()), "an empty trick has no last card");
        // An entry that isn't an object still gives a sentence: a general word for the player, and
        // the text of an empty card code, zero and a space.
        kit.state(1, R"({"trick":[7]})");
        QCOMPARE(trickLast(games, games.view()).value_or(QString()),
                 QStringLiteral("آخر ورقة: لاعب لعب ٠ "));
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the moc output has to be included after
// it for the test to link.
QTEST_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
