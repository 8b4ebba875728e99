// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velmora::test {

// A loopback port on which nothing listens: connecting to it is refused at once. The port
// stays bound, never listening, until the test program ends: a port only probed and let go
// could be handed to a server of this test or of one running beside it before the client
// tries it, and the client would then be answered.
inline quint16 closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("no loopback port to hold closed");
    return ntohs(address.sin_port);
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
