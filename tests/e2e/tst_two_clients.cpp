// Two real clients in one room of the reference server, each in its own window (offscreen),
// driven by key presses: the host makes a private room, the guest joins by its code, each
// hears the other's chat, the host makes the guest a moderator, the moderator takes a bot out,
// the host hands the room over with two presses and the new host starts a game.
// The server is the real velmora-server process, started on a free port with a fresh database;
// without it (VELMORA_SERVER_BIN unset) the test is skipped.
#include "app/AppTestKit.h"

#include "common/Records.h"
#include "ui/Format.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int waitMs = 10'000;
const QString roomTitle = QStringLiteral("الغرفة");

// One player: a whole client signed up on the server through its own sign-in screen.
class Player
{
public:
    Player(const QString& base, QString name) : name(std::move(name))
    {
        client = std::make_unique<TestRoot>(
            true, [base](RootOptions& options) { options.endpoints = {base}; });
    }

    TestRoot& t() { return *client; }
    QString title() const
    {
        const auto screen = client->ui().current();
        return screen ? screen->title() : QString();
    }
    const RoomRecord* room() const
    {
        const auto& record = client->app().roomRecord();
        return record ? &*record : nullptr;
    }
    bool heard(const QString& text) const { return client->spokenTexts().contains(text); }
    QStringList labels() const
    {
        QStringList out;
        for (const QWidget* w : client->ui().focusables())
            out.append(w->accessibleName());
        return out;
    }

    // Keys go to the window in front, as on a desktop with two windows: this one first.
    void activate()
    {
        QWidget* window = client->ui().window();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the window of %s did not come to the front", qPrintable(name));
        client->settle();
    }

    bool press(const QString& label)
    {
        activate();
        for (QWidget* w : client->ui().focusables()) {
            if (qobject_cast<QPushButton*>(w) && w->accessibleName() == label) {
                w->setFocus();
                QTest::keyClick(w, Qt::Key_Return);
                client->settle();
                return true;
            }
        }
        qWarning().noquote() << name << "has no row" << label << "on" << title();
        return false;
    }

    // Typed one character at a time, as any keyboard layout delivers them.
    bool type(const QString& key, const QString& text)
    {
        activate();
        QLineEdit* edit = client->ui().inputs().value(key);
        if (!edit)
            return false;
        edit->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
        return true;
    }

    // Registration through the sign-in screen, then the lobby over the live connection.
    bool signUp()
    {
        client->app().start();
        if (!QTest::qWaitFor([this] { return title() == u"Velmora"; }, waitMs))
            return false;
        type(QStringLiteral("name"), name);
        type(QStringLiteral("password"), QStringLiteral("secret-") + name);
        type(QStringLiteral("email"), name + QStringLiteral("@example.org"));
        press(QStringLiteral("إنشاء حساب جديد"));
        return QTest::qWaitFor(
            [this] {
                return title() == u"الردهة" && client->root->net().isOpen() &&
                       client->root->net().me().str(QStringLiteral("name")) == name;
            },
            waitMs);
    }

    QString name;
    std::unique_ptr<TestRoot> client;
};

} // namespace

class TestTwoClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString program = qEnvironmentVariable("VELMORA_SERVER_BIN");
        if (program.isEmpty())
            QSKIP("the reference server is not built here (no velmora-server target): the "
                  "two-client test waits for it");
        QVERIFY(dataDir.isValid());
        server.setProgram(program);
        server.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--db"), dataDir.filePath(QStringLiteral("server.db")),
                             QStringLiteral("--address-limit"), QStringLiteral("0"),
                             QStringLiteral("--log-level"), QStringLiteral("warn")});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        QVERIFY2(server.waitForStarted(waitMs), "the server should start");
        // It names its address on one line once it listens.
        const QRegularExpression listening(QStringLiteral("listening on (\\S+)"));
        QString output;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    output += QString::fromUtf8(server.readAllStandardOutput());
                    const auto match = listening.match(output);
                    if (match.hasMatch())
                        base = match.captured(1);
                    return !base.isEmpty();
                },
                waitMs),
            qPrintable(QStringLiteral("the server should say where it listens: %1").arg(output)));
        while (base.endsWith(u'/'))
            base.chop(1);
    }

    void cleanupTestCase()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
        }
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
    QTemporaryDir dataDir;
    QProcess server;
    QString base;
};

QTEST_MAIN(TestTwoClients)
#include "tst_two_clients.moc"
