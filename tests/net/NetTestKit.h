#pragma once

#include "common/Clock.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

namespace velmora::test {

// A loopback port on which nothing listens: connecting to it is refused at once.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

inline QString closedBase()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
}

// Moves the clock on in steps, letting socket events run between them.
inline void advance(ManualClock& clock, qint64 ms, qint64 step = 1000)
{
    for (qint64 done = 0; done < ms; done += step) {
        clock.advance(std::min(step, ms - done));
        QCoreApplication::processEvents();
    }
}

} // namespace velmora::test
