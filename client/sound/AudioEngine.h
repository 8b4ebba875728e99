// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/AudioBackend.h"
#include "sound/AudioInput.h"
#include "sound/Mixer.h"

#include <memory>

namespace velmora {

// The one mixer of the client and the output it feeds. Effects, the ambience loop, the
// commentary line and voice playback are its inputs. With no working device everything is
// silent; a later input retries opening it.
class AudioEngine
{
public:
    static constexpr int sampleRate = 48000;
    // While the device is still opening, at most this many inputs wait for it.
    static constexpr int maxWaitingInputs = 64;

    // Without a backend the engine plays on the default output device.
    explicit AudioEngine(std::unique_ptr<AudioBackend> backend = nullptr);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Attaches an input; any thread. Returns false when it will not be heard: no device is
    // open (a new attempt to open one starts) and the input does not wait for one.
    bool add(std::shared_ptr<AudioInput> input);
    void remove(const AudioInput* input);
    // Asks for the device again when none is open. True while it is open or opening, that is,
    // when what is added now can still be heard.
    bool ensureOutput();

    int inputCount() const { return mixer_.inputCount(); }
    bool isRunning() const { return backend_->state() == AudioBackend::State::Running; }
    AudioBackend& backend() { return *backend_; }

private:
    void startBackend();

    Mixer mixer_;
    // Declared after the mixer, so the output stops before the mixer it pulls from goes away.
    std::unique_ptr<AudioBackend> backend_;
};

} // namespace velmora
