// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioBackend.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

namespace velmora {

class DeviceOutput;

// The default output device through QAudioSink, at 48 kHz 16-bit, mono or stereo as the device
// prefers. The sink lives on a thread of its own that tops its small buffer up every few
// milliseconds, so a new sound reaches the speaker within about one buffer's length.
class DeviceBackend : public AudioBackend
{
public:
    static constexpr std::chrono::milliseconds bufferLength{20};
    static constexpr std::chrono::milliseconds tick{5};
    // After a failed open, a new attempt waits at least this long.
    static constexpr std::chrono::milliseconds retryInterval{1000};

    DeviceBackend();
    ~DeviceBackend() override;

    void start(Render render, Stopped stopped) override;
    State state() const override { return state_.load(); }

private:
    friend class DeviceOutput;

    std::unique_ptr<QThread> thread_;
    DeviceOutput* output_ = nullptr;
    std::atomic<State> state_{State::Closed};
    std::atomic<qint64> lastAttemptMs_{-1};
};

} // namespace velmora
