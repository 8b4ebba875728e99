// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

namespace velmora {

// Where the mixed stream goes: the default output device, or a recorder in tests. The backend
// owns the clock: it calls render whenever the output wants more frames.
class AudioBackend
{
public:
    enum class State { Closed, Opening, Running };

    // Fills `frames` frames of `channels` interleaved 16-bit samples.
    using Render = std::function<void(qint16* out, int frames, int channels)>;
    // The output stopped for good (opening failed, or the device went away).
    using Stopped = std::function<void()>;

    virtual ~AudioBackend() = default;

    // Starts opening the output, or retries after a failure; never blocks on the device. Calls
    // made while the output is opening or running change nothing.
    virtual void start(Render render, Stopped stopped) = 0;
    virtual State state() const = 0;
};

} // namespace velmora
