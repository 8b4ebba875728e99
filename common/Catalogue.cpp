// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Catalogue.h"

#include <QHash>

namespace velmora {

namespace {

// One row of the table below. The name is a view of a string literal, which lives as long as the
// program, so the table can be constexpr.
struct TypeName
{
    Incoming type;
    QStringView name;
};

// Both lookups below read this table, so a new message type needs a row here. Without one,
// incomingOf() reports it as Incoming::other and wireName() returns an empty string.
constexpr TypeName incomingNames[] = {
    {Incoming::admin_users, u"admin_users"},
    {Incoming::banned, u"banned"},
    {Incoming::bannedlist, u"bannedlist"},
    {Incoming::chat, u"chat"},
    {Incoming::club, u"club"},
    {Incoming::clubs_rank, u"clubs_rank"},
    {Incoming::deleted, u"deleted"},
    {Incoming::error, u"error"},
    {Incoming::event, u"event"},
    {Incoming::freq, u"freq"},
    {Incoming::friends, u"friends"},
    {Incoming::gift_created, u"gift_created"},
    {Incoming::gift_redeemed, u"gift_redeemed"},
    {Incoming::gifts, u"gifts"},
    {Incoming::hello, u"hello"},
    {Incoming::history, u"history"},
    {Incoming::inbox, u"inbox"},
    {Incoming::info, u"info"},
    {Incoming::left, u"left"},
    {Incoming::me, u"me"},
    {Incoming::missions, u"missions"},
    {Incoming::notifcount, u"notifcount"},
    {Incoming::notifs, u"notifs"},
    {Incoming::players, u"players"},
    {Incoming::room, u"room"},
    {Incoming::rooms, u"rooms"},
    {Incoming::rtc, u"rtc"},
    {Incoming::spectating, u"spectating"},
    {Incoming::state, u"state"},
    {Incoming::stats, u"stats"},
    {Incoming::tables, u"tables"},
    {Incoming::unread, u"unread"},
    {Incoming::vaudio, u"vaudio"},
    {Incoming::voice_peer_join, u"voice_peer_join"},
    {Incoming::voice_peers, u"voice_peers"},
};

} // namespace

Incoming incomingOf(const QString& type)
{
    // Game states and voice frames arrive many times a second: one hash lookup each.
    static const QHash<QString, Incoming> byName = [] {
        // Built on the first call and kept. The initialisation of a local static is thread-safe,
        // and later calls only read the map.
        QHash<QString, Incoming> map;
        for (const TypeName& entry : incomingNames)
            map.insert(entry.name.toString(), entry.type);
        return map;
    }();
    // The match is exact, including case: "Chat" is not found and gives Incoming::other.
    return byName.value(type, Incoming::other);
}

QString wireName(Incoming type)
{
    // Scans the rows in order. Incoming::other has none, so it falls through to the empty string.
    for (const TypeName& entry : incomingNames) {
        if (entry.type == type)
            return entry.name.toString();
    }
    return {};
}

Me Me::of(const J& record)
{
    Me me;
    me.name = record.str(QStringLiteral("name"));
    me.disp = record.str(QStringLiteral("disp"));
    me.uname = record.str(QStringLiteral("uname"));
    me.coins = record.integer(QStringLiteral("coins"));
    me.wins = record.integer(QStringLiteral("wins"));
    me.club = record.str(QStringLiteral("club"));
    me.inv = record.str(QStringLiteral("inv"));
    me.owner = record.boolean(QStringLiteral("owner"));
    return me;
}

Person Person::of(const Value& entry)
{
    const J person = asJ(entry);
    // The values go in by position, so their order has to follow the one Person declares.
    return {person.str(QStringLiteral("name")), person.str(QStringLiteral("disp")),
            person.boolean(QStringLiteral("online"))};
}

RoomSummary RoomSummary::of(const Value& entry)
{
    const J room = asJ(entry);
    // The player list is reduced to its length: three entries give 3, whatever they contain.
    return {room.str(QStringLiteral("id")), room.str(QStringLiteral("host")),
            room.str(QStringLiteral("game")), int(room.list(QStringLiteral("players")).size()),
            room.integer(QStringLiteral("max"))};
}

VersionReply VersionReply::of(const J& reply)
{
    // Also filled by position. The version and the site are both strings, so swapping them would
    // still compile.
    return {reply.str(QStringLiteral("version")), reply.integer(QStringLiteral("code")),
            reply.str(QStringLiteral("site"))};
}

} // namespace velmora
