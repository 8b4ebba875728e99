// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/App.h"
#include "app/Hooks.h"

#include <QStringList>

namespace velmora::test {

// The game driver, voice chat and audio sharing as the controller sees them. Every call is
// noted as text in one list, so a test compares what was handed on, and in which order.
struct PlayStandIns
{
    struct Games : GameDriver
    {
        explicit Games(QStringList& calls) : calls(calls) {}
        void onState(const J&) override { calls.append(QStringLiteral("games.onState")); }
        void reset() override { calls.append(QStringLiteral("games.reset")); }
        bool gameScreenCurrent() const override { return gameScreen; }
        void announceStatus() override { calls.append(QStringLiteral("games.announceStatus")); }
        QStringList& calls;
        bool gameScreen = false;
    };

    struct Voice : VoiceChat
    {
        explicit Voice(QStringList& calls) : calls(calls) {}
        void onAudio(const J&) override { calls.append(QStringLiteral("voice.onAudio")); }
        void onPeers(const J&) override { calls.append(QStringLiteral("voice.onPeers")); }
        void onPeerJoin(int seat) override
        {
            calls.append(QStringLiteral("voice.onPeerJoin(%1)").arg(seat));
        }
        void onMessage(const J&) override { calls.append(QStringLiteral("voice.onMessage")); }
        void sync(const QList<int>& seats, int mySeat) override
        {
            QStringList list;
            for (int s : seats)
                list.append(QString::number(s));
            calls.append(QStringLiteral("voice.sync([%1], %2)")
                             .arg(list.join(u','), QString::number(mySeat)));
        }
        void setMic(bool on) override
        {
            calls.append(on ? QStringLiteral("voice.setMic(true)")
                            : QStringLiteral("voice.setMic(false)"));
        }
        bool joined() const override { return inVoice; }
        void stop() override
        {
            calls.append(QStringLiteral("voice.stop"));
            inVoice = false;
        }
        QStringList& calls;
        bool inVoice = false;
    };

    struct Sharing : AudioSharing
    {
        explicit Sharing(QStringList& calls) : calls(calls) {}
        bool sharing() const override { return on; }
        void start(const QString& roomId, std::function<void(const QString&)> fail) override
        {
            calls.append(QStringLiteral("share.start(%1)").arg(roomId));
            this->fail = std::move(fail);
        }
        void stop() override
        {
            calls.append(QStringLiteral("share.stop"));
            on = false;
        }
        QStringList& calls;
        bool on = false;
        std::function<void(const QString&)> fail;
    };

    explicit PlayStandIns(App& app) { app.attach(games, voice, sharing); }

    QStringList calls;
    Games games{calls};
    Voice voice{calls};
    Sharing sharing{calls};
};

} // namespace velmora::test
