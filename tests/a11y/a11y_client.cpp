// The client as the accessibility tests drive it: a fresh composition root (settings in a
// temporary folder, the generated placeholder sounds), the real window, and one screen of rows
// given on the command line. It then reads commands, one JSON array per line, from standard
// input and answers each with one JSON object per line on standard output:
//   ["say", TEXT...]   Ui.say of each text, all in the same turn of the event loop
//   ["key", NAME]      a key press (Down, Up, Return) to the focused widget
//   ["type", TEXT]     each character of TEXT typed into the focused widget, as key presses
//   ["focus"]          answers with the focused row's position and accessible name
//   ["show", T, JSON]  a new screen titled T with the rows JSON, pushed over the current one
//   ["rows", JSON]     the screen's rows become JSON, redrawn as a server message redraws them
//   ["quit"]
//   usage: a11y_client --screen-title T [--intro I] --rows JSON
// where JSON lists the rows: [{"button": LABEL, "hint": HINT}, {"field": LABEL, "key": KEY}],
// each with an optional "id" naming it across redraws.
// (Not --title: Qt takes that option for itself.)
#include "root/Root.h"
#include "sound/RecordingBackend.h"
#include "ui/Screen.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

using namespace velmora;

namespace {

void answer(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QList<Row> rowsFrom(const QJsonArray& rowsJson)
{
    RowList rows;
    for (const QJsonValue& value : rowsJson) {
        const QJsonObject row = value.toObject();
        if (row.contains(u"button"))
            rows.btn(row.value(u"button").toString(), row.value(u"hint").toString(), [] {});
        else if (row.contains(u"field"))
            rows.input(row.value(u"field").toString(), row.value(u"key").toString(),
                       row.value(u"password").toBool());
        else
            continue;
        if (row.contains(u"id"))
            rows.id(row.value(u"id").toString());
    }
    return rows.take();
}

int keyNamed(const QString& name)
{
    if (name == u"Down")
        return Qt::Key_Down;
    if (name == u"Up")
        return Qt::Key_Up;
    if (name == u"Return")
        return Qt::Key_Return;
    return 0;
}

QJsonObject focusReport(Ui& ui)
{
    QWidget* focused = QApplication::focusWidget();
    return {{u"focus"_qs, ui.focusedIndex()},
            {u"name"_qs, focused ? focused->accessibleName() : QString()}};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-a11y-client"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screen-title"), QStringLiteral("Screen title."), u"text"_qs});
    parser.addOption({QStringLiteral("intro"), QStringLiteral("Screen intro."), u"text"_qs});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows as JSON."), u"json"_qs});
    parser.process(application);
    QJsonArray rowSpec =
        QJsonDocument::fromJson(parser.value(QStringLiteral("rows")).toUtf8()).array();

    QTemporaryDir settingsDir;
    RootOptions options;
    // Silent: the audio tests record the shared null sink, and these sounds would leak in.
    options.audioBackend = std::make_unique<RecordingBackend>();
    options.settingsPath = settingsDir.filePath(QStringLiteral("settings.ini"));
    options.soundsRoot = QStringLiteral(VELMORA_TEST_SOUNDS);
    Root root(std::move(options));
    Ui& ui = root.ui();
    root.initWindow();
    ui.show(std::make_shared<SimpleScreen>(parser.value(QStringLiteral("screen-title")),
                                           parser.value(QStringLiteral("intro")),
                                           [&rowSpec] { return rowsFrom(rowSpec); }));
    ui.window()->activateWindow();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[16384];
        if (!std::fgets(line, sizeof line, stdin)) {
            application.quit();
            return;
        }
        const QJsonArray command = QJsonDocument::fromJson(QByteArray(line)).array();
        const QString verb = command.at(0).toString();
        if (verb == u"quit") {
            answer({{u"done"_qs, verb}});
            application.quit();
            return;
        }
        if (verb == u"say") {
            for (qsizetype i = 1; i < command.size(); ++i)
                ui.say(command.at(i).toString());
        } else if (verb == u"rows") {
            rowSpec = command.at(1).toArray();
            ui.refreshKeepingText();
        } else if (verb == u"show") {
            const QList<Row> rows = rowsFrom(command.at(2).toArray());
            ui.show(std::make_shared<SimpleScreen>(command.at(1).toString(), QString(),
                                                   [rows] { return rows; }),
                    true);
        } else if (verb == u"type") {
            for (const QChar ch : command.at(1).toString()) {
                QWidget* target = QApplication::focusWidget();
                if (!target)
                    break;
                const int key = ch.isLetterOrNumber() ? ch.toUpper().unicode() : 0;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(target, &release);
            }
        } else if (verb == u"key") {
            QWidget* target = QApplication::focusWidget();
            const int key = keyNamed(command.at(1).toString());
            if (target && key) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(target, &release);
            }
        }
        // Lets queued focus requests land before the answer is read.
        QTimer::singleShot(50, &application, [&ui, verb] {
            QJsonObject report = focusReport(ui);
            report.insert(u"done"_qs, verb);
            answer(report);
        });
    });

    // Ready once the first row holds the focus (the window asks for it after layout).
    auto* waitForFocus = new QTimer(&application);
    int tries = 0;
    QObject::connect(waitForFocus, &QTimer::timeout, [&] {
        if (ui.focusedIndex() < 0 && ++tries < 100 && !ui.focusables().isEmpty())
            return;
        waitForFocus->stop();
        QJsonObject report = focusReport(ui);
        report.insert(u"ready"_qs, QString::number(ui.window()->winId()));
        answer(report);
    });
    waitForFocus->start(50);
    return QApplication::exec();
}
