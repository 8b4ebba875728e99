// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace velmora {

// One source the mixer pulls from: a one-shot effect, the ambience loop, the commentary line,
// a voice stream. Called only on the audio thread; an input that is fed from another thread
// keeps its own buffer and lock.
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    // Adds up to `frames` frames to `mix` (interleaved, `channels` values per frame, in 16-bit
    // sample units). Returns false once the input has ended; the mixer then lets it go.
    virtual bool mixInto(float* mix, int frames, int channels) = 0;

    // A lasting input (a loop, a line) stays attached while no device is open, so it is heard
    // again when one opens; a one-shot is dropped then, since a late effect is worse than none.
    virtual bool keepWhileSilent() const { return false; }
};

} // namespace velmora
