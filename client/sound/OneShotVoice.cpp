// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/OneShotVoice.h"

#include <algorithm>

namespace velmora {

// Each call adds the clip's next frames to the mix and moves the position on. The call that
// reaches the end returns false, which makes the mixer drop the voice.
OneShotVoice::OneShotVoice(PcmClip clip, float gain) : clip_(std::move(clip)), gain_(gain) {}

bool OneShotVoice::mixInto(float* mix, int frames, int channels)
{
    // The last block may be short: a clip of 1000 frames in blocks of 480 gives 40 on the third
    // call, and the rest of the mix stays as it was.
    const qsizetype count = std::min<qsizetype>(frames, clip_.frames() - position_);
    const qint16* in = clip_.samples.data() + position_ * clip_.channels;
    if (clip_.channels == channels) {
        for (qsizetype i = 0; i < count * channels; ++i)
            mix[i] += in[i] * gain_;
    } else if (clip_.channels == 1) {
        for (qsizetype i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                mix[i * channels + c] += in[i] * gain_;
    } else {
        // Stereo clip on a mono device: the mean of both sides.
        for (qsizetype i = 0; i < count; ++i)
            mix[i] += (float(in[2 * i]) + float(in[2 * i + 1])) * 0.5f * gain_;
    }
    position_ += count;
    return position_ < clip_.frames();
}

} // namespace velmora
