// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioBackend.h"

#include <QMutex>

#include <vector>

namespace velmora {

// An output with no device and no clock: the owner pulls mixed frames by hand and reads them.
// Lets tests check exactly what would have been heard.
class RecordingBackend : public AudioBackend
{
public:
    explicit RecordingBackend(int channels = 1) : channels_(channels) {}

    void start(Render render, Stopped stopped) override;
    State state() const override;

    // Mixes the next `frames` frames, as the device would ask for them, and returns them.
    std::vector<qint16> pull(int frames);
    // The next `count` start() calls fail as a missing device does.
    void failOpens(int count);
    // While held, start() leaves the output opening until finishOpen() says how it went, as
    // a device that takes its time to answer does.
    void holdOpens(bool hold);
    void finishOpen(bool opened);
    // The device goes away: the output closes until the next start().
    void lose();
    int openAttempts() const;
    int channels() const { return channels_; }

private:
    const int channels_;
    mutable QMutex mutex_;
    Render render_;
    Stopped stopped_;
    State state_ = State::Closed;
    int failuresLeft_ = 0;
    bool holdOpens_ = false;
    int openAttempts_ = 0;
};

} // namespace velmora
