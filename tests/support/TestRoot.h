#pragma once

#include "app/App.h"
#include "base/Settings.h"
#include "net/Net.h"
#include "root/Root.h"
#include "sound/RecordingBackend.h"
#include "sound/Sfx.h"
#include "support/MemorySecretStore.h"
#include "ui/Ui.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace velmora::test {

struct Spoken
{
    QString text;
    bool recorded;
    bool operator==(const Spoken&) const = default;
};

// A fresh client per test: settings in a temporary folder, a sound index of its own, audio
// into a recording backend, the browser replaced. It notes what was said, played and sent.
class TestRoot
{
public:
    // Every event the tests listen for resolves to one silent variant.
    static inline const QStringList soundEvents{
        QStringLiteral("open"),   QStringLiteral("close"),      QStringLiteral("page"),
        QStringLiteral("door"),   QStringLiteral("click"),      QStringLiteral("select"),
        QStringLiteral("toggle"), QStringLiteral("notify"),     QStringLiteral("turn"),
        QStringLiteral("power"),  QStringLiteral("goal"),       QStringLiteral("error"),
        QStringLiteral("back"),   QStringLiteral("place"),      QStringLiteral("applause"),
        QStringLiteral("coins"),  QStringLiteral("coins_spend")};

    // configure may change the options before the client is built (endpoints, a clock).
    explicit TestRoot(bool init = true, const std::function<void(RootOptions&)>& configure = {})
    {
        QFile index(dir.filePath(QStringLiteral("index.txt")));
        index.open(QIODevice::WriteOnly);
        for (const QString& e : soundEvents)
            index.write((e + QStringLiteral(" ") + e + QStringLiteral("_0\n")).toUtf8());
        index.close();

        RootOptions options;
        options.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
        options.soundsRoot = dir.path() + QStringLiteral("/");
        options.audioBackend = std::make_unique<RecordingBackend>();
        options.linkOpener = [this](const QUrl& url) {
            opened.append(url.toString());
            return browserWorks;
        };
        auto store = std::make_unique<MemorySecretStore>();
        secrets = store.get();
        options.secretStore = std::move(store);
        if (configure)
            configure(options);
        if (options.secretStore.get() != secrets)
            secrets = nullptr; // the test gave a store of its own
        root = std::make_unique<Root>(std::move(options));
        QObject::connect(&root->sfx(), &Sfx::played,
                         [this](const QString& event, const QString&) { played.append(event); });
        QObject::connect(&root->net(), &Net::sent,
                         [this](const QString& text) { sent.append(text); });
        QObject::connect(&root->ui(), &Ui::said, [this](const QString& text, bool recorded) {
            spoken.append({text, recorded});
        });
        if (init) {
            root->initWindow();
            root->ui().window()->activateWindow();
            if (!QTest::qWaitForWindowActive(root->ui().window()))
                qWarning("the test window did not become active");
            QApplication::processEvents();
        }
    }

    Ui& ui() { return root->ui(); }
    App& app() { return root->app(); }

    void clearNotes()
    {
        played.clear();
        sent.clear();
        spoken.clear();
    }

    QStringList spokenTexts() const
    {
        QStringList out;
        for (const Spoken& s : spoken)
            out.append(s.text);
        return out;
    }

    // The key goes to whatever has the focus, as a real key press does.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = ui().window();
        QTest::keyClick(target, Qt::Key(key), mods);
        QApplication::processEvents();
    }

    // A key press as a non-Latin layout delivers it: the typed character and the key's
    // position (its native scan code), with no Latin key code.
    void pressNative(int keyCode, const QString& text, quint32 scanCode,
                     Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = ui().window();
        QKeyEvent press(QEvent::KeyPress, keyCode, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, keyCode, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }

    void settle()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<Root> root;
    QStringList played;
    QStringList sent;
    QList<Spoken> spoken;
    QStringList opened;
    bool browserWorks = true;
    // The token store in memory, unless configure replaced it.
    MemorySecretStore* secrets = nullptr;
};

} // namespace velmora::test
