// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Records.h"

namespace velmora {

// One entry out for each entry in, with no filtering, so index 2 of players is still seat 2 even
// when entry 1 is not a string.
QStringList stringsOf(const List& list)
{
    QStringList out;
    for (const Value& v : list)
        out.append(asStr(v));
    return out;
}

// Unlike stringsOf, the result can be shorter than the input: [3, "x", 5] gives [3, 5]. An index
// here is therefore no seat number; the values themselves are.
QList<int> intsOf(const List& list)
{
    QList<int> out;
    for (const Value& v : list) {
        if (v.isNumeric())
            out.append(asInt(v));
    }
    return out;
}

RoomRecord RoomRecord::of(const J& room)
{
    RoomRecord r;
    r.id = room.str(QStringLiteral("id"));
    r.game = room.str(QStringLiteral("game"));
    r.opts = room.obj(QStringLiteral("opts")).value_or(J{});
    r.host = room.str(QStringLiteral("host"));
    r.players = stringsOf(room.list(QStringLiteral("players")));
    r.max = room.integer(QStringLiteral("max"), defaultSeats);
    r.isPrivate = room.boolean(QStringLiteral("private"));
    r.code = room.str(QStringLiteral("code"));
    r.phase = room.str(QStringLiteral("phase"));
    r.started = room.boolean(QStringLiteral("started"));
    r.specs = stringsOf(room.list(QStringLiteral("specs")));
    r.seatCount = int(room.list(QStringLiteral("seats")).size());
    r.skip = stringsOf(room.list(QStringLiteral("skip")));
    r.mods = stringsOf(room.list(QStringLiteral("mods")));
    r.chatOff = room.boolean(QStringLiteral("chatOff"));
    r.cmute = intsOf(room.list(QStringLiteral("cmute")));
    r.stream = room.str(QStringLiteral("stream"));
    // Without a voice object the defaults stand and on stays true. Once the object is there, a
    // missing "on" reads as false.
    if (const std::optional<J> voice = room.obj(QStringLiteral("voice"))) {
        r.voice.joined = intsOf(voice->list(QStringLiteral("joined")));
        r.voice.on = voice->boolean(QStringLiteral("on"));
        r.voice.mic = intsOf(voice->list(QStringLiteral("mic")));
        r.voice.muted = intsOf(voice->list(QStringLiteral("muted")));
        r.voice.req = intsOf(voice->list(QStringLiteral("req")));
        if (const std::optional<J> share = voice->obj(QStringLiteral("share")))
            r.voice.sharer = share->str(QStringLiteral("name"));
    }
    // An empty object stands in for a missing one, so the same reads give false throughout and
    // seat -1, which cannot be confused with seat 0.
    const J me = room.obj(QStringLiteral("voiceMe")).value_or(J{});
    r.voiceMe.joined = me.boolean(QStringLiteral("joined"));
    r.voiceMe.mic = me.boolean(QStringLiteral("mic"));
    r.voiceMe.canSpeak = me.boolean(QStringLiteral("canSpeak"));
    r.voiceMe.allowed = me.boolean(QStringLiteral("allowed"));
    r.voiceMe.seat = me.integer(QStringLiteral("seat"), -1);
    return r;
}

// The empty check matters because a missing host reads as an empty string, which would otherwise
// match a player without a name.
bool RoomRecord::isHost(const QString& name) const
{
    return !name.isEmpty() && folded(host) == folded(name);
}

bool RoomRecord::isModerator(const QString& name) const
{
    if (isHost(name))
        return true;
    // Folded once, ahead of the loop. It can be empty, and so can an entry of mods that was not a
    // string; the check in the loop keeps those two from matching.
    const QString me = folded(name);
    for (const QString& mod : mods) {
        if (!me.isEmpty() && folded(mod) == me)
            return true;
    }
    return false;
}

// The prefix is compared as it stands, without folding, and its blank counts: a name that merely
// starts with the same letters is no bot.
bool RoomRecord::isBot(const QString& name)
{
    return name.startsWith(QStringLiteral("بوت "));
}

std::optional<GameState> GameState::of(const J& message)
{
    std::optional<J> view = message.obj(QStringLiteral("view"));
    if (!view)
        return std::nullopt;
    GameState s;
    s.seat = message.integer(QStringLiteral("seat"));
    s.names = stringsOf(message.list(QStringLiteral("names")));
    // Moved out of the local optional, which is not read again.
    s.view = std::move(*view);
    return s;
}

} // namespace velmora
