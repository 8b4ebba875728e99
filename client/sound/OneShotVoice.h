// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioInput.h"
#include "sound/WavReader.h"

namespace velmora {

// A decoded clip played once from start to end at a fixed linear gain.
class OneShotVoice : public AudioInput
{
public:
    // `clip` must already be at the engine's rate.
    OneShotVoice(PcmClip clip, float gain);

    bool mixInto(float* mix, int frames, int channels) override;

private:
    PcmClip clip_;
    float gain_;
    qsizetype position_ = 0; // in frames
};

} // namespace velmora
