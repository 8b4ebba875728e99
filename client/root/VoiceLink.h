#pragma once

#include "app/Hooks.h"
#include "voice/Voice.h"

namespace velmora {

// Attaches voice chat to the controller: the controller knows the interface, the voice layer
// knows nothing of the application.
class VoiceLink final : public VoiceChat
{
public:
    explicit VoiceLink(Voice& voice) : voice_(voice) {}

    void onAudio(const J& m) override { voice_.onAudio(m); }
    void onPeers(const J& m) override { voice_.onPeers(m); }
    void onPeerJoin(int seat) override { voice_.onPeerJoin(seat); }
    void onMessage(const J& m) override { voice_.onMessage(m); }
    void sync(const QList<int>& joinedSeats, int mySeat) override
    {
        voice_.sync(joinedSeats, mySeat);
    }
    void setMic(bool on) override { voice_.setMic(on); }
    bool joined() const override { return voice_.joined(); }
    void stop() override { voice_.stop(); }

private:
    Voice& voice_;
};

} // namespace velmora
