// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Json.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora {

// What the controller hands on to the game driver, voice chat and audio sharing. Those
// modules implement these and are attached to the controller by the composition root; until
// a module exists its do-nothing stand-in below is attached, so the controller's handling
// stops at its own state and speech.

class GameDriver
{
public:
    virtual ~GameDriver() = default;
    virtual void onState(const J& m) = 0;
    // Forgets the game: the player has left the room.
    virtual void reset() = 0;
    // Whether the game screen is shown: current, or under screens pushed over it.
    virtual bool gameScreenCurrent() const = 0;
    virtual void announceStatus() = 0;
};

class VoiceChat
{
public:
    virtual ~VoiceChat() = default;
    virtual void onAudio(const J& m) = 0;
    virtual void onPeers(const J& m) = 0;
    virtual void onPeerJoin(int seat) = 0;
    virtual void onMessage(const J& m) = 0;
    virtual void sync(const QList<int>& joinedSeats, int mySeat) = 0;
    virtual void setMic(bool on) = 0;
    virtual bool joined() const = 0;
    virtual void stop() = 0;
};

class AudioSharing
{
public:
    virtual ~AudioSharing() = default;
    virtual bool sharing() const = 0;
    // Starts capturing the computer's sound for the room. fail receives every text sharing has
    // to tell the player, possibly on the capture thread.
    virtual void start(const QString& roomId, std::function<void(const QString&)> fail) = 0;
    virtual void stop() = 0;
};

// The stand-ins for modules not built yet: they take everything and do nothing.
struct NoGameDriver final : GameDriver
{
    void onState(const J&) override {}
    void reset() override {}
    bool gameScreenCurrent() const override { return false; }
    void announceStatus() override {}
};

struct NoVoiceChat final : VoiceChat
{
    void onAudio(const J&) override {}
    void onPeers(const J&) override {}
    void onPeerJoin(int) override {}
    void onMessage(const J&) override {}
    void sync(const QList<int>&, int) override {}
    void setMic(bool) override {}
    bool joined() const override { return false; }
    void stop() override {}
};

struct NoAudioSharing final : AudioSharing
{
    bool sharing() const override { return false; }
    void start(const QString&, std::function<void(const QString&)>) override {}
    void stop() override {}
};

} // namespace velmora
