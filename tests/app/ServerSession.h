#pragma once

#include "AppTestKit.h"

#include "base/Settings.h"
#include "common/Clock.h"
#include "net/NetTestKit.h"
#include "support/TestServer.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace velmora::test {

// A client wired to a test server over real loopback sockets, with time on a manual clock
// so that the reconnection delay and the update check's wait pass without sleeping.
struct ServerSession
{
    // configure may change the options further (a real secret store).
    explicit ServerSession(QStringList endpoints = {},
                           std::function<void(RootOptions&)> configure = {})
    {
        server.start();
        if (endpoints.isEmpty())
            endpoints = {server.base()};
        client =
            std::make_unique<TestRoot>(true, [this, endpoints, configure](RootOptions& options) {
                if (configure)
                    configure(options);
                options.endpoints = endpoints;
                auto manual = std::make_unique<ManualClock>();
                clock = manual.get();
                options.clock = std::move(manual);
            });
    }

    TestRoot& t() { return *client; }

    // Types into the field of key, as the player would.
    void type(const QString& key, const QString& text)
    {
        // The redraw's own focus request, made for after the layout settles, goes first.
        t().settle();
        QLineEdit* edit = t().ui().inputs().value(key);
        QVERIFY2(edit, qPrintable(QStringLiteral("the screen should have the field %1").arg(key)));
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Presses the row button with this label by Enter on it.
    void press(const QString& label)
    {
        for (QWidget* w : t().ui().focusables()) {
            if (auto* button = qobject_cast<QPushButton*>(w);
                button && w->accessibleName() == label) {
                button->setFocus();
                t().press(Qt::Key_Return);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no row %1 on the screen").arg(label)));
    }

    QString title() const
    {
        const auto screen = client->ui().current();
        return screen ? screen->title() : QString();
    }

    // Lets the sockets and posted calls run while the clock moves on by ms. After each step
    // everything the connection had on its way is delivered, so that what a step caused is
    // handled at that step's time, however the threads were scheduled.
    void pass(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 100) {
            clock->advance(std::min<qint64>(100, ms - done));
            QCoreApplication::processEvents();
            settle();
        }
    }

    // Waits (in real time, the clock standing) until Net's deliveries have caught up.
    void settle()
    {
        QEventLoop loop;
        client->root->net().whenDelivered([&loop] { loop.quit(); });
        QTimer::singleShot(5000, &loop, [&loop] {
            QTest::qFail("Net's deliveries should catch up within seconds", __FILE__, __LINE__);
            loop.quit();
        });
        loop.exec();
    }

    TestServer server;
    ManualClock* clock = nullptr;
    std::unique_ptr<TestRoot> client;
};

} // namespace velmora::test
