// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/LoopVoice.h"

namespace velmora {

// Reads the clip frame by frame and adds it to the shared sum, wrapping at its end. Other threads
// only set the atomic target gain and stop flag; mixInto() samples both once per block and turns
// them into a glide and a fade, and it returns false once the fade-out is spent.
LoopVoice::LoopVoice(PcmClip clip, float gain)
    : clip_(std::move(clip)), target_(gain), gain_(gain), glidingTo_(gain)
{}

bool LoopVoice::mixInto(float* mix, int frames, int channels)
{
    const qsizetype length = clip_.frames();
    if (length == 0)
        return false;
    const bool ending = stopping_;
    const float target = target_;
    if (target != glidingTo_) {
        glidingTo_ = target;
        glideLeft_ = glideFrames;
        // The step starts from the gain of this moment, so a change in mid-glide bends the curve
        // without a jump: 0.2 to 0.68 is 0.001 a frame over 480 frames.
        step_ = (target - gain_) / glideFrames;
    }
    for (int frame = 0; frame < frames; ++frame) {
        // The last step lands on the target itself, so rounding in the additions leaves no
        // residue.
        if (glideLeft_ > 0)
            gain_ = --glideLeft_ == 0 ? glidingTo_ : gain_ + step_;
        float ramp = 1.0f;
        if (fadeIn_ < fadeFrames)
            ramp = float(fadeIn_++) / fadeFrames;
        if (ending) {
            if (fadeOut_ <= 0)
                return false;
            ramp *= float(fadeOut_--) / fadeFrames;
        }
        const qint16* in = clip_.samples.data() + position_ * clip_.channels;
        const float g = gain_ * ramp;
        if (clip_.channels == channels) {
            for (int c = 0; c < channels; ++c)
                mix[frame * channels + c] += in[c] * g;
        } else if (clip_.channels == 1) {
            for (int c = 0; c < channels; ++c)
                mix[frame * channels + c] += in[0] * g;
        } else {
            mix[frame * channels] += (float(in[0]) + float(in[1])) * 0.5f * g;
        }
        if (++position_ == length)
            position_ = 0; // the recording's end runs straight into its start
    }
    return !(ending && fadeOut_ <= 0);
}

} // namespace velmora
