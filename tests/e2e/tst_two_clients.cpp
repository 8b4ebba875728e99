// Two real clients in one room of the reference server, each in its own window (offscreen),
// driven by key presses: the host makes a private room, the guest joins by its code, each
// hears the other's chat, the host makes the guest a moderator, the moderator takes a bot out,
// the host hands the room over with two presses and the new host starts a game.
// The server is the real velmora-server process, started on a free port with a fresh database;
// without it (VELMORA_SERVER_BIN unset) the test is skipped.
#include "LivePlayers.h"

#include "common/Records.h"
#include "ui/Format.h"

using namespace velmora;
using namespace velmora::test;

class TestTwoClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!server.start(why)) {
            if (qEnvironmentVariable("VELMORA_SERVER_BIN").isEmpty())
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
        base = server.base;
    }

    void aTableForTwo()
    {
        Player host(base, QStringLiteral("hala"));
        Player guest(base, QStringLiteral("karim"));
        QVERIFY2(host.signUp(), "the host should reach the lobby");
        QVERIFY2(guest.signUp(), "the guest should reach the lobby");

        // A private room of Uno for four.
        QVERIFY(host.press(QStringLiteral("إنشاء غرفة خاصة")));
        QVERIFY(host.type(QStringLiteral("players"), QStringLiteral("٤")));
        QVERIFY(host.press(QStringLiteral("أونو")));
        QTRY_COMPARE_WITH_TIMEOUT(host.title(), roomTitle, waitMs);
        QVERIFY(host.room()->isPrivate);
        const QString code = host.room()->code;
        QVERIFY2(!code.isEmpty(), "a private room has a code");

        // The guest types the code as it is heard, in Arabic-Indic digits.
        QVERIFY(guest.press(QStringLiteral("انضمام برمز غرفة")));
        QVERIFY(guest.type(QStringLiteral("code"), arNum(code)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(guest.title(), roomTitle, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(host.room()->players,
                                  (QStringList{QStringLiteral("hala"), QStringLiteral("karim")}),
                                  waitMs);

        // Each hears the other.
        QVERIFY(host.type(QStringLiteral("msg"), QStringLiteral("أهلًا يا كريم")));
        QVERIFY(host.press(QStringLiteral("إرسال الرسالة")));
        QTRY_VERIFY_WITH_TIMEOUT(guest.heard(QStringLiteral("hala يقول: أهلًا يا كريم")), waitMs);
        QVERIFY(guest.type(QStringLiteral("msg"), QStringLiteral("مساء الخير")));
        QVERIFY(guest.press(QStringLiteral("إرسال الرسالة")));
        QTRY_VERIFY_WITH_TIMEOUT(host.heard(QStringLiteral("karim يقول: مساء الخير")), waitMs);

        // The guest becomes a moderator and sees the moderators' rows.
        QVERIFY(host.press(QStringLiteral("تعيين أو إلغاء إشراف karim")));
        QTRY_VERIFY_WITH_TIMEOUT(guest.room()->isModerator(QStringLiteral("karim")), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(guest.labels().contains(QStringLiteral("إضافة بوت")), waitMs);

        // The host adds a bot; the moderator takes it out.
        QVERIFY(host.press(QStringLiteral("إضافة بوت")));
        QTRY_COMPARE_WITH_TIMEOUT(guest.room()->players.size(), 3, waitMs);
        const QString bot = guest.room()->players.last();
        QVERIFY2(RoomRecord::isBot(bot), qPrintable(bot));
        QTRY_VERIFY_WITH_TIMEOUT(
            guest.labels().contains(QStringLiteral("إخراج %1 من الغرفة").arg(bot)), waitMs);
        QVERIFY(guest.press(QStringLiteral("إخراج %1 من الغرفة").arg(bot)));
        QTRY_COMPARE_WITH_TIMEOUT(host.room()->players.size(), 2, waitMs);

        // Handing the room over takes two presses.
        QVERIFY(host.press(QStringLiteral("نقل الملكية إلى karim")));
        QVERIFY(host.heard(QStringLiteral("اضغط الزر مرة أخرى لتأكيد نقل الملكية إلى karim")));
        QVERIFY2(!host.t().sent.join(u' ').contains(QStringLiteral(R"("t":"owner")")),
                 "one press hands nothing over");
        QVERIFY(host.press(QStringLiteral("تأكيد نقل الملكية إلى karim")));
        QTRY_VERIFY_WITH_TIMEOUT(guest.room()->isHost(QStringLiteral("karim")), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!host.labels().contains(QStringLiteral("بدء اللعبة")), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(guest.labels().contains(QStringLiteral("بدء اللعبة")), waitMs);

        // The new host starts the game from the start settings; it is spoken once begun.
        QVERIFY(guest.press(QStringLiteral("بدء اللعبة")));
        QCOMPARE(guest.title(), QStringLiteral("إعدادات الجولة"));
        QVERIFY(guest.press(QStringLiteral("ابدأ الآن")));
        QTRY_VERIFY_WITH_TIMEOUT(guest.heard(QStringLiteral("بدأت اللعبة")), waitMs);
        QVERIFY(guest.room()->started);
        QTRY_VERIFY_WITH_TIMEOUT(host.room()->started, waitMs);
    }

private:
    ReferenceServer server;
    QString base;
};

QTEST_MAIN(TestTwoClients)
#include "tst_two_clients.moc"
