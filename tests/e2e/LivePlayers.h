#pragma once

// What the tests of two real clients share: the reference server process, started on a free
// port with a fresh database, and one player, a whole client driven by keys.
#include "app/AppTestKit.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace velmora::test {

inline constexpr int waitMs = 10'000;
inline const QString roomTitle = QStringLiteral("الغرفة");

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

// The velmora-server process named by VELMORA_SERVER_BIN; `base` is empty when it is not
// built here or did not start.
class ReferenceServer
{
public:
    // Starts the server; false with the reason in `why`.
    bool start(QString& why)
    {
        const QString program = qEnvironmentVariable("VELMORA_SERVER_BIN");
        if (program.isEmpty()) {
            why = QStringLiteral("the reference server is not built here (no velmora-server "
                                 "target): the two-client test waits for it");
            return false;
        }
        if (!dataDir.isValid()) {
            why = QStringLiteral("no folder for the database");
            return false;
        }
        server.setProgram(program);
        server.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--db"), dataDir.filePath(QStringLiteral("server.db")),
                             QStringLiteral("--address-limit"), QStringLiteral("0"),
                             QStringLiteral("--log-level"), QStringLiteral("warn")});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        if (!server.waitForStarted(waitMs)) {
            why = QStringLiteral("the server should start");
            return false;
        }
        // It names its address on one line once it listens.
        const QRegularExpression listening(QStringLiteral("listening on (\\S+)"));
        QString output;
        const bool listens = QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(server.readAllStandardOutput());
                const auto match = listening.match(output);
                if (match.hasMatch())
                    base = match.captured(1);
                return !base.isEmpty();
            },
            waitMs);
        if (!listens) {
            why = QStringLiteral("the server should say where it listens: %1").arg(output);
            return false;
        }
        while (base.endsWith(u'/'))
            base.chop(1);
        return true;
    }

    ~ReferenceServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
        }
    }

    QString base;

private:
    QTemporaryDir dataDir;
    QProcess server;
};

} // namespace velmora::test
