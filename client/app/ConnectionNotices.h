// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Clock.h"

#include <QString>

namespace velmora {

class AppModules;
struct ConnectionLoss;

// What the player hears about the server connection: told once, never nagged, never lied to.
// A loss, or a server that cannot be reached, is spoken once; the attempts that follow are
// quiet; a minute into the outage one reminder says how to sign out; the return is spoken
// once, when the new connection has proved itself (a message came, or it stayed open a
// while), so that a server that accepts and drops at once is not heard as coming and going.
// A closing that nothing follows (sign-out, ban, deletion) is not a loss. Filed under the
// RECONNECT category, so the player can silence it.
class ConnectionNotices
{
public:
    static constexpr qint64 reminderAfterMs = 60'000;
    static constexpr qint64 provenAfterMs = 2'000;

    explicit ConnectionNotices(AppModules& modules) : m_(modules) {}

    void opened();
    // Any message on the connection.
    void message();
    void closed(const ConnectionLoss& loss);
    // A request found no server, while no connection is wanted (the sign-in screen).
    void unreachable(const QString& endpoint);
    // Signed out: no outage is under way and the next opening is a first one.
    void reset();

    // How an endpoint is named to the player: its host and port, nothing else of the address.
    static QString spokenAddress(const QString& endpoint);

private:
    enum class Phase {
        Quiet,     // nothing told that still holds: open, or never tried
        Down,      // a loss or an unreachable server was told
        Returning, // open again, not yet proved
    };

    void returned();
    void remind();
    void say(const QString& text);

    AppModules& m_;
    Phase phase_ = Phase::Quiet;
    bool everOpened_ = false;
    Clock::Timer reminder_;
    Clock::Timer proof_;
};

} // namespace velmora
