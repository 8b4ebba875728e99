// The whole client as the room accessibility tests drive it: a fresh composition root signed
// in (a token in a store in memory) to a test server on loopback, on its real screens. It
// reads commands, one JSON array per line, from standard input and answers each with one
// JSON object per line:
//   ["push", JSON]      the server sends this message; answered once the client handled it
//   ["key", NAME]       Down, Up, Return or Escape to the focused widget
//   ["type", TEXT]      typed into the focused widget, one character at a time
//   ["focusrow", NAME]  the focus to the row whose accessible name (or field key) is NAME
//   ["rows"]            the current screen's rows: [{"label", "hint", "field"}]
//   ["field", KEY]      the text of a field
//   ["quit"]
// Every answer carries the focused row's position and accessible name, the current title
// and what the server has received so far.
#include "root/Root.h"

#include "app/App.h"
#include "net/Net.h"
#include "sound/RecordingBackend.h"
#include "support/MemorySecretStore.h"
#include "support/TestServer.h"
#include "ui/Screen.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

void answer(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int keyNamed(const QString& name)
{
    if (name == u"Down")
        return Qt::Key_Down;
    if (name == u"Up")
        return Qt::Key_Up;
    if (name == u"Return")
        return Qt::Key_Return;
    if (name == u"Escape")
        return Qt::Key_Escape;
    return 0;
}

void sendKey(QWidget* target, int key, const QString& text = {})
{
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

QJsonArray rowsOf(Screen& screen)
{
    QJsonArray out;
    for (const Row& row : screen.rows()) {
        if (const auto* btn = std::get_if<Btn>(&row))
            out.append(QJsonObject{{u"label"_qs, btn->label}, {u"hint"_qs, btn->hint}});
        else if (const auto* input = std::get_if<Input>(&row))
            out.append(QJsonObject{{u"label"_qs, input->label}, {u"field"_qs, input->key}});
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-a11y-room-client"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    TestServer server;
    if (!server.start()) {
        answer({{u"error"_qs, u"the test server did not start"_qs}});
        return 1;
    }
    QTemporaryDir settingsDir;
    RootOptions options;
    options.audioBackend = std::make_unique<RecordingBackend>();
    options.settingsPath = settingsDir.filePath(QStringLiteral("settings.ini"));
    options.soundsRoot = QStringLiteral(VELMORA_TEST_SOUNDS);
    options.endpoints = {server.base()};
    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->values.insert(QStringLiteral("token"), QStringLiteral("tok-a11y"));
    options.secretStore = std::move(secrets);
    Root root(std::move(options));
    Ui& ui = root.ui();
    root.initWindow();
    int handled = 0;
    QObject::connect(&root.net(), &Net::message, [&handled](const J&) { ++handled; });
    root.app().start();
    ui.window()->activateWindow();

    auto report = [&](const QString& key, const QString& value) {
        QWidget* focused = QApplication::focusWidget();
        const auto screen = ui.current();
        QJsonArray received;
        for (const QString& text : server.received())
            received.append(text);
        answer({{key, value},
                {u"focus"_qs, ui.focusedIndex()},
                {u"name"_qs, focused ? focused->accessibleName() : QString()},
                {u"title"_qs, screen ? screen->title() : QString()},
                {u"received"_qs, received}});
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[65536];
        if (!std::fgets(line, sizeof line, stdin)) {
            application.quit();
            return;
        }
        const QJsonArray command = QJsonDocument::fromJson(QByteArray(line)).array();
        const QString verb = command.at(0).toString();
        const QString argument = command.at(1).toString();
        if (verb == u"quit") {
            answer({{u"done"_qs, verb}});
            application.quit();
            return;
        }
        if (verb == u"rows") {
            answer({{u"rows"_qs, ui.current() ? rowsOf(*ui.current()) : QJsonArray()}});
            return;
        }
        if (verb == u"field") {
            report(u"field"_qs, ui.field(argument));
            return;
        }
        if (verb == u"push") {
            const int before = handled;
            server.push(argument);
            // Answered once the client has handled it and its redraw has settled.
            auto* wait = new QTimer(&application);
            QObject::connect(wait, &QTimer::timeout, [&, wait, before, verb] {
                if (handled <= before)
                    return;
                wait->deleteLater();
                QTimer::singleShot(50, &application, [&, verb] { report(u"done"_qs, verb); });
            });
            wait->start(10);
            return;
        }
        if (verb == u"key") {
            sendKey(QApplication::focusWidget(), keyNamed(argument));
        } else if (verb == u"type") {
            for (const QChar c : argument)
                sendKey(QApplication::focusWidget(), Qt::Key_unknown, QString(c));
        } else if (verb == u"focusrow") {
            QWidget* target = ui.inputs().value(argument);
            for (QWidget* w : ui.focusables()) {
                if (!target && !qobject_cast<QLineEdit*>(w) && w->accessibleName() == argument)
                    target = w;
            }
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        }
        // Lets queued focus requests land before the answer is read.
        QTimer::singleShot(50, &application, [&, verb] { report(u"done"_qs, verb); });
    });

    // Ready once the lobby holds the focus and the connection is open (the lobby's list has
    // reached the server).
    auto* waitForLobby = new QTimer(&application);
    int tries = 0;
    QObject::connect(waitForLobby, &QTimer::timeout, [&] {
        if ((ui.focusedIndex() < 0 || server.received().isEmpty()) && ++tries < 200)
            return;
        waitForLobby->stop();
        report(u"ready"_qs, QString::number(ui.window()->winId()));
    });
    waitForLobby->start(50);
    return QApplication::exec();
}
