#pragma once

#include "sound/AudioInput.h"
#include "voice/RefRing.h"

#include <QByteArrayView>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velmora {

// Voice playback's output line in the mixer: 16 kHz mono PCM in, raised to the engine's rate
// on the way out. It holds at most 240 ms; a write blocks while it is full. Each sample the
// mixer takes is also written to the echo reference, at the moment it goes to the device, so
// that the canceller's 192 ms window covers the echo rather than the line's own buffering.
class VoiceLine : public AudioInput
{
public:
    static constexpr int rate = 16000;
    static constexpr int capacity = 3840; // samples: 7680 bytes, 240 ms

    VoiceLine(int outputRate, RefRing& ref);

    // Writes little-endian 16-bit samples; false when `cut` turned true while waiting.
    bool write(QByteArrayView bytes, const std::function<bool()>& cut);
    void discard();
    int buffered() const;

    bool mixInto(float* mix, int frames, int channels) override;
    bool keepWhileSilent() const override { return true; }

private:
    const int factor_;
    RefRing& ref_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::vector<qint16> ring_;
    int head_ = 0;
    int count_ = 0;
    // Linear interpolation between the last two samples taken, owned by the audio thread.
    float previous_ = 0.0f;
    float current_ = 0.0f;
    int phase_ = 0;
};

} // namespace velmora
