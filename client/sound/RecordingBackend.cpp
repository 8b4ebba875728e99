// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RecordingBackend.h"

namespace velmora {

// Plays the part of a device with a small state machine: start() leaves Closed for Opening or
// Running or reports a failure, finishOpen() settles an opening output, and lose() closes it. The
// mutex guards the state and the callbacks, which are copied under it and called after its
// release, so a callback may call back into this object without deadlock.
void RecordingBackend::start(Render render, Stopped stopped)
{
    Stopped failed;
    {
        QMutexLocker lock(&mutex_);
        if (state_ != State::Closed)
            return;
        ++openAttempts_;
        render_ = std::move(render);
        stopped_ = std::move(stopped);
        // Holding comes before a planned failure, which stays unspent for a later start().
        if (holdOpens_) {
            state_ = State::Opening;
        } else if (failuresLeft_ > 0) {
            // The state stays Closed, so the next start() counts as a new attempt.
            --failuresLeft_;
            failed = stopped_;
        } else {
            state_ = State::Running;
        }
    }
    if (failed)
        failed();
}

AudioBackend::State RecordingBackend::state() const
{
    QMutexLocker lock(&mutex_);
    return state_;
}

std::vector<qint16> RecordingBackend::pull(int frames)
{
    // An output that is not running yields this silence, at full length.
    std::vector<qint16> out(size_t(frames) * size_t(channels_), 0);
    Render render;
    {
        QMutexLocker lock(&mutex_);
        if (state_ != State::Running)
            return out;
        render = render_;
    }
    render(out.data(), frames, channels_);
    return out;
}

void RecordingBackend::failOpens(int count)
{
    QMutexLocker lock(&mutex_);
    failuresLeft_ = count;
}

void RecordingBackend::holdOpens(bool hold)
{
    QMutexLocker lock(&mutex_);
    holdOpens_ = hold;
}

void RecordingBackend::finishOpen(bool opened)
{
    Stopped failed;
    {
        QMutexLocker lock(&mutex_);
        if (state_ != State::Opening)
            return;
        state_ = opened ? State::Running : State::Closed;
        if (!opened)
            failed = stopped_;
    }
    if (failed)
        failed();
}

void RecordingBackend::lose()
{
    Stopped stopped;
    {
        QMutexLocker lock(&mutex_);
        // An output still opening is closed and reported too; a finishOpen() after that finds
        // nothing to settle.
        if (state_ == State::Closed)
            return;
        state_ = State::Closed;
        stopped = stopped_;
    }
    if (stopped)
        stopped();
}

int RecordingBackend::openAttempts() const
{
    QMutexLocker lock(&mutex_);
    return openAttempts_;
}

} // namespace velmora
