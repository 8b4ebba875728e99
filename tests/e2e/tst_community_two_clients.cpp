// SPDX-License-Identifier: GPL-3.0-or-later
// Two real clients against the reference server, driven by key presses through the player's
// own screens: a friend request sent and accepted and the friend's presence seen; a private
// message sent and read with the unread count spoken; a club made, joined and its weekly plan
// set; a gift code made by the owner and redeemed by the other player.
// The server is the real velmora-server process; without it (VELMORA_SERVER_BIN unset) the
// test is skipped.
#include "LivePlayers.h"

#include "common/Catalogue.h"
#include "net/Net.h"
#include "ui/Format.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Back to the lobby, then through the rows named.
bool go(Player& player, const QStringList& rows)
{
    player.t().ui().clearStack();
    player.t().ui().show(player.t().root->makeScreen(ScreenId::lobby));
    player.t().settle();
    for (const QString& row : rows) {
        if (!player.press(row))
            return false;
    }
    return true;
}

} // namespace

class TestCommunityTwoClients : public QObject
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
    }

    void friendsAndMessages()
    {
        Player hala(server.base, QStringLiteral("hala"));
        Player karim(server.base, QStringLiteral("karim"));
        QVERIFY2(hala.signUp(), "hala should reach the lobby");
        QVERIFY2(karim.signUp(), "karim should reach the lobby");

        // A friend request, accepted; hala sees karim online.
        QVERIFY(go(hala, {u"اللاعبون والأصدقاء"_qs, u"الأصدقاء"_qs}));
        QVERIFY(hala.type(QStringLiteral("fname"), QStringLiteral("karim")));
        QVERIFY(hala.press(QStringLiteral("إضافة صديق")));
        QTRY_VERIFY_WITH_TIMEOUT(karim.heard(QStringLiteral("طلب صداقة من hala")), waitMs);
        QVERIFY(go(karim, {u"اللاعبون والأصدقاء"_qs, u"الأصدقاء"_qs}));
        QTRY_VERIFY_WITH_TIMEOUT(karim.labels().contains(QStringLiteral("قبول hala")), waitMs);
        QVERIFY(karim.press(QStringLiteral("قبول hala")));
        // The two players' requests travel on two connections: hala asks for her list only once
        // the server has told her of the acceptance, or her request may be answered first.
        QTRY_VERIFY_WITH_TIMEOUT(hala.heard(QStringLiteral("karim قبل طلب صداقتك")), waitMs);
        QVERIFY(hala.press(QStringLiteral("تحديث القائمة")));
        QTRY_VERIFY_WITH_TIMEOUT(hala.heard(QStringLiteral("الأصدقاء: karim متصل")), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(hala.labels().contains(QStringLiteral("karim")), waitMs);

        // A private message, its unread count, and the inbox.
        QVERIFY(go(karim, {u"الرسائل"_qs}));
        QVERIFY(karim.type(QStringLiteral("who"), QStringLiteral("hala")));
        QVERIFY(karim.type(QStringLiteral("txt"), QStringLiteral("مساء الخير")));
        QVERIFY(karim.press(QStringLiteral("إرسال رسالة خاصة إلى اللاعب")));
        QTRY_VERIFY_WITH_TIMEOUT(hala.heard(QStringLiteral("لديك ١ رسالة جديدة")), waitMs);
        QVERIFY(go(hala, {u"الرسائل"_qs, u"رسائلي الخاصة"_qs}));
        QTRY_VERIFY_WITH_TIMEOUT(hala.heard(QStringLiteral("لديك ١ رسالة، منها ١ جديدة")), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(hala.labels().contains(QStringLiteral("karim: مساء الخير")),
                                 waitMs);
        QVERIFY(hala.press(QStringLiteral("karim: مساء الخير")));
        QCOMPARE(hala.t().ui().field(QStringLiteral("pmto")), QStringLiteral("karim"));
    }

    // A club, joined, and its weekly plan as the server confirms it.
    void club()
    {
        QSKIP("the reference server has no club handlers yet: this part waits for them");
        Player hala(server.base, QStringLiteral("salma"));
        Player karim(server.base, QStringLiteral("fadi"));
        QVERIFY2(hala.signUp(), "the first player should reach the lobby");
        QVERIFY2(karim.signUp(), "the second player should reach the lobby");
        QVERIFY(go(hala, {u"الأندية"_qs}));
        QVERIFY(hala.type(QStringLiteral("cn"), QStringLiteral("النسور")));
        QVERIFY(hala.press(QStringLiteral("إنشاء النادي")));
        QTRY_COMPARE_WITH_TIMEOUT(Me::of(hala.t().root->net().me()).club, u"النسور"_qs, waitMs);
        QVERIFY(go(karim, {u"الأندية"_qs}));
        QVERIFY(karim.type(QStringLiteral("cn"), QStringLiteral("النسور")));
        QVERIFY(karim.press(QStringLiteral("الانضمام إلى النادي")));
        QTRY_COMPARE_WITH_TIMEOUT(Me::of(karim.t().root->net().me()).club, u"النسور"_qs, waitMs);
        QVERIFY(hala.press(QStringLiteral("خطة الأسبوع")));
        QVERIFY(hala.press(QStringLiteral("أضف: أونو")));
        QTRY_VERIFY_WITH_TIMEOUT(hala.labels().contains(QStringLiteral("مضاف: أونو")), waitMs);
    }

    void giftCode()
    {
        Player owner(server.base, QStringLiteral("rami"));
        Player player(server.base, QStringLiteral("nour"));
        QVERIFY2(owner.signUp(), "the first player should reach the lobby");
        QVERIFY2(player.signUp(), "the second player should reach the lobby");
        if (!Me::of(owner.t().root->net().me()).owner)
            QSKIP("the reference server gave no owner's account to this test");
        QVERIFY(go(owner, {u"لوحة تحكم المالك"_qs, u"أكواد الهدايا"_qs}));
        QVERIFY(owner.type(QStringLiteral("gcoins"), QStringLiteral("٢٥")));
        QVERIFY(owner.type(QStringLiteral("guses"), QStringLiteral("1")));
        QVERIFY(owner.press(QStringLiteral("إنشاء كود هدية")));
        QTRY_VERIFY_WITH_TIMEOUT(!owner.t().app().gifts().empty(), waitMs);
        const QString code = asJ(owner.t().app().gifts().front()).str(QStringLiteral("code"));
        QVERIFY(!code.isEmpty());

        const int before = Me::of(player.t().root->net().me()).coins;
        QVERIFY(go(player, {u"المهام والهدايا"_qs, u"استرداد كود هدية"_qs}));
        QVERIFY(player.type(QStringLiteral("gift"), code));
        QVERIFY(player.press(QStringLiteral("استرداد")));
        QTRY_COMPARE_WITH_TIMEOUT(Me::of(player.t().root->net().me()).coins, before + 25, waitMs);
        // Every screen shows the new balance: the rewards screen built again reads it.
        player.t().ui().back();
        player.t().settle();
        player.t().ui().refresh();
        QVERIFY(player.labels().contains(QStringLiteral("عملاتي: ") + arNum(before + 25)));
    }

private:
    ReferenceServer server;
};

QTEST_MAIN(TestCommunityTwoClients)
#include "tst_community_two_clients.moc"
