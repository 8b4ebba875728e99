// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioInput.h"
#include "sound/Limiter.h"

#include <QMutex>

#include <memory>
#include <vector>

namespace velmora {

// Sums every attached input into one 16-bit stream. Inputs may be attached and detached from
// any thread; render() runs on the audio thread and never waits on an input's owner for long.
class Mixer
{
public:
    void add(std::shared_ptr<AudioInput> input);
    void remove(const AudioInput* input);
    // Detaches every input that does not ask to be kept while no device is open. Called on the
    // rendering thread, or while nothing renders (the device has stopped).
    void dropTransient();
    // Inputs attached and not yet ended.
    int inputCount() const;

    // Mixes `frames` frames for a device of `channels` channels into `out`, through the
    // limiter: what comes out is `Limiter::lookAhead` frames late and never reaches full scale.
    void render(qint16* out, int frames, int channels);

private:
    mutable QMutex mutex_;
    // Guarded by mutex_: what other threads asked for since the last render.
    std::vector<std::shared_ptr<AudioInput>> added_;
    std::vector<const AudioInput*> removed_;
    int count_ = 0;
    // Owned by the rendering thread.
    std::vector<std::shared_ptr<AudioInput>> active_;
    std::vector<float> sum_;
    Limiter limiter_;
};

} // namespace velmora
