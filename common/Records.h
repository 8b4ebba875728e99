// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

// The room's voice channel.
struct VoiceChannel
{
    QList<int> joined; // seats in voice
    bool on = true;    // everyone may speak; a room without a voice object counts as open
    QList<int> mic;    // seats whose microphone is open
    QList<int> muted;  // seats muted by the host
    QList<int> req;    // seats asking to speak
    QString sharer;    // who shares the computer's sound; empty when nobody does
};

// The player's own voice state in the room.
struct VoiceMe
{
    bool joined = false;
    bool mic = false;
    bool canSpeak = false;
    bool allowed = false;
    int seat = -1;
};

// The room record of the room and spectating messages, read once per message. Missing keys
// read as empty, false, 0 or an empty list, except where a default is given here.
struct RoomRecord
{
    static constexpr int defaultSeats = 4;

    QString id;
    QString game;
    J opts;
    QString host;
    QStringList players; // the seat number is the position
    int max = defaultSeats;
    bool isPrivate = false;
    QString code;
    QString phase;
    bool started = false;
    QStringList specs;
    int seatCount = 0; // the length of seats
    QStringList skip;
    QStringList mods;
    bool chatOff = false;
    QList<int> cmute;
    QString stream;
    VoiceChannel voice;
    VoiceMe voiceMe;

    static RoomRecord of(const J& room);

    // The turn time limit in seconds; 0 for none.
    int timer() const { return opts.integer(QStringLiteral("timer")); }
    bool isHost(const QString& name) const;
    // The host or one of the moderators.
    bool isModerator(const QString& name) const;
    // Names are compared lower-cased, the same way whatever the system's language.
    static QString folded(const QString& name) { return name.toLower(); }
    // A seat played by the server: its name begins with "بوت " (the word and one blank).
    static bool isBot(const QString& name);
};

// A game state message: this player's seat, the names by seat and this player's view.
struct GameState
{
    int seat = 0;
    QStringList names;
    J view;

    // Nothing when the message carries no view object (such a message is ignored whole).
    static std::optional<GameState> of(const J& message);
};

// The strings of a list; an entry of another kind reads as "" and keeps its place, since a
// position can be a seat number.
QStringList stringsOf(const List& list);
// The whole numbers of a list; entries of other kinds are left out.
QList<int> intsOf(const List& list);

} // namespace velmora
