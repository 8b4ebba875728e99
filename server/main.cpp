// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-server: the reference game server. See server/README.md.

#include "Config.h"
#include "Log.h"
#include "Server.h"

#include "common/Clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::server;

namespace {

#ifdef Q_OS_UNIX
// Starts the server process and turns stop signals into an orderly exit from the Qt event loop.
// main builds the application, answers a version or usage request, sets the log level, and then
// starts the server and enters the loop. A signal handler can't run Qt or logging code, so it
// passes one byte through this pipe, and a notifier on the read end does the stopping. Exit status
// is 0 for version and usage output, 2 for rejected arguments and 1 when the server can't start.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // write is async-signal-safe, unlike logging or quit, which may allocate or take locks. The
    // result can't be acted on here.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the process cleanly, from the event loop.
void stopOnSignals(QCoreApplication& app)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        logInfo(u"stopping"_s);
        QCoreApplication::quit();
    });
    // Handlers go in after the pipe and notifier exist, so a signal can't reach onSignal while the
    // descriptors are still -1.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Writing to a socket or pipe whose reader has gone now fails with EPIPE instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
}
#else
void stopOnSignals(QCoreApplication&) {}
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"velmora-server"_s);

    if (app.arguments().contains(u"--version"_s)) {
        std::fputs("velmora-server 1.0\n"
                   "Copyright the Velmora developers.\n"
                   "License GPL-3.0-or-later: GNU GPL version 3 or later "
                   "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n",
                   stdout);
        return 0;
    }
    QString error;
    const std::optional<Config> config = Config::parse(app.arguments().mid(1), &error);
    if (!config) {
        // No config and no error text means usage was asked for: standard output and status 0.
        // With an error, the same text goes to standard error.
        if (error.isEmpty()) {
            std::fputs(Config::usage().toUtf8().constData(), stdout);
            return 0;
        }
        std::fprintf(stderr, "velmora-server: %s\n\n%s", error.toUtf8().constData(),
                     Config::usage().toUtf8().constData());
        return 2;
    }
    Log::setLevel(config->logLevel);

    stopOnSignals(app);

    RealClock clock;
    // Declared after the clock, so it is destroyed before the clock it was given.
    Server server(*config, clock);
    if (!server.start(&error)) {
        logError(error);
        return 1;
    }
    // One line on standard output, for whoever started the server on a free port.
    std::printf("velmora-server listening on %s\n", server.url().toUtf8().constData());
    // Standard output is usually block-buffered when redirected, so without the flush a parent
    // process could wait for this line indefinitely.
    std::fflush(stdout);
    return app.exec();
}
