// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace velmora {

// Keeps the mixed stream below full scale however many sounds overlap. It looks a little ahead
// of what it lets out, so the gain starts falling before a peak arrives and never has to jump;
// all channels share one gain, and a mix that stays under the ceiling passes untouched.
class Limiter
{
public:
    // What it looks ahead, and so how much later every sample comes out: 2 ms at 48 kHz.
    static constexpr int lookAhead = 96;
    // -1 dBFS: the loudest a sample may come out.
    static constexpr float ceiling = 29204.0f;
    // How fast the gain returns to unity after a burst (time constant).
    static constexpr double releaseSeconds = 0.05;

    explicit Limiter(int sampleRate = 48000);

    // Limits `frames` frames of `channels` interleaved sums (16-bit sample units) into `out`,
    // `lookAhead` frames late. A change of channel count starts afresh.
    void process(const float* in, qint16* out, int frames, int channels);
    // Forgets what it held back: a reopened device starts from silence, not from the past.
    void restart();
    // The gain applied to the last frame let out (1 while nothing is limited).
    float gain() const { return lastGain_; }

private:
    void reset(int channels);

    const double release_;
    int channels_ = 0;
    // The frames not yet let out, `lookAhead` of them.
    std::vector<float> delay_;
    int delayAt_ = 0;
    // Sliding minimum of the gain each frame needs, over the look-ahead window: a ring of
    // (frame number, gain) kept increasing in gain.
    std::vector<std::pair<qint64, float>> minima_;
    int minHead_ = 0;
    int minCount_ = 0;
    qint64 frame_ = 0;
    double envelope_ = 1.0;
    // Box average of the envelope over the window: it turns each drop into a straight ramp.
    std::vector<float> recent_;
    int recentAt_ = 0;
    double recentSum_ = 0.0;
    int sinceExactSum_ = 0;
    float lastGain_ = 1.0f;
};

} // namespace velmora
