// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QString>
#include <QStringView>

namespace velmora {

// Every message type the server sends that the controller handles before the current screen
// does. A type missing here is not an error: it goes to the current screen only.
enum class Incoming {
    admin_users,
    banned,
    bannedlist,
    chat,
    club,
    clubs_rank,
    deleted,
    error,
    event,
    freq,
    friends,
    gift_created,
    gift_redeemed,
    gifts,
    hello,
    history,
    inbox,
    info,
    left,
    me,
    missions,
    notifcount,
    notifs,
    players,
    room,
    rooms,
    rtc,
    spectating,
    state,
    stats,
    tables,
    unread,
    vaudio,
    voice_peer_join,
    voice_peers,
    // Any other type.
    other,
};

Incoming incomingOf(const QString& type);
// The wire name of a type; "" for other.
QString wireName(Incoming type);

// The player's own record, carried by hello, me, gift_redeemed and the sign-in reply.
struct Me
{
    QString name;  // account name, used in requests
    QString disp;  // display name, may be empty
    QString uname; // public user name, may be empty
    int coins = 0;
    int wins = 0;
    QString club; // club name, empty outside a club
    QString inv;  // who may invite: "friends" or "all"
    bool owner = false;

    static Me of(const J& record);
    // How the player is shown: the display name, else the account name.
    QString shown() const { return disp.isEmpty() ? name : disp; }
};

// A person of the friend lists and requests.
struct Person
{
    QString name;
    QString disp;
    bool online = false;

    static Person of(const Value& entry);
    QString shown() const { return disp.isEmpty() ? name : disp; }
};

// One entry of the room list.
struct RoomSummary
{
    QString id;
    QString host;
    QString game;
    int players = 0; // how many are seated
    int max = 0;

    static RoomSummary of(const Value& entry);
};

// The reply of GET /version.
struct VersionReply
{
    QString version; // the newest client's version text
    int code = 0;    // its build number; 0 when the server gives none
    QString site;    // its download page

    static VersionReply of(const J& reply);
};

} // namespace velmora
