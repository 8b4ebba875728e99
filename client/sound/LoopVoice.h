// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioInput.h"
#include "sound/WavReader.h"

#include <atomic>

namespace velmora {

// A decoded recording played round and round at a fixed gain until stopped. It fades in when
// it starts and out when it stops, so that changing screens never clicks.
class LoopVoice : public AudioInput
{
public:
    static constexpr int fadeFrames = 960; // 20 ms at the engine's rate

    // `clip` must already be at the engine's rate.
    LoopVoice(PcmClip clip, float gain);

    // Ends the loop after a short fade; any thread.
    void fadeOut() { stopping_ = true; }
    bool stopping() const { return stopping_; }
    float gain() const { return target_; }
    // Moves the gain to `gain` over a few milliseconds, so a level step never clicks; any
    // thread.
    void setGain(float gain) { target_ = gain; }

    bool mixInto(float* mix, int frames, int channels) override;
    bool keepWhileSilent() const override { return !stopping_; }

private:
    static constexpr int glideFrames = 480; // 10 ms: how long a gain change takes

    PcmClip clip_;
    std::atomic<float> target_;
    // Owned by the audio thread: the gain now, and how far it still moves per frame.
    float gain_;
    float step_ = 0.0f;
    int glideLeft_ = 0;
    float glidingTo_;
    std::atomic<bool> stopping_{false};
    qsizetype position_ = 0;   // in frames
    int fadeIn_ = 0;           // frames of fade-in done
    int fadeOut_ = fadeFrames; // frames of fade-out left
};

} // namespace velmora
