// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AudioEngine.h"

#include "sound/DeviceBackend.h"

namespace velmora {

// Ties the mixer to an output that pulls from it, and decides which inputs are worth attaching for
// the state that output is in. The output is asked to start here, so it may already be opening
// when the first input arrives. Later attempts happen when an input comes, or ensureOutput() is
// called, while the output is closed.
AudioEngine::AudioEngine(std::unique_ptr<AudioBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<DeviceBackend>())
{
    startBackend();
}

AudioEngine::~AudioEngine() = default;

void AudioEngine::startBackend()
{
    backend_->start(
        [this](qint16* out, int frames, int channels) { mixer_.render(out, frames, channels); },
        [this] { mixer_.dropTransient(); });
}

bool AudioEngine::add(std::shared_ptr<AudioInput> input)
{
    if (!input)
        return false;
    switch (backend_->state()) {
    case AudioBackend::State::Running:
        mixer_.add(std::move(input));
        return true;
    case AudioBackend::State::Opening:
        if (!input->keepWhileSilent() && mixer_.inputCount() >= maxWaitingInputs)
            return false;
        mixer_.add(std::move(input));
        return true;
    case AudioBackend::State::Closed:
        break;
    }
    startBackend();
    // The new attempt may still be opening here; a one-shot is then refused, while a lasting input
    // is attached and waits.
    if (backend_->state() == AudioBackend::State::Running || input->keepWhileSilent()) {
        mixer_.add(std::move(input));
        return true;
    }
    return false;
}

bool AudioEngine::ensureOutput()
{
    if (backend_->state() == AudioBackend::State::Closed)
        startBackend();
    return backend_->state() != AudioBackend::State::Closed;
}

void AudioEngine::remove(const AudioInput* input)
{
    mixer_.remove(input);
}

} // namespace velmora
