#pragma once

namespace velmora {

// Silences the microphone between phrases: it follows the room's noise floor and opens
// only when the frame is clearly louder. Opens fast so first syllables survive; closes slowly
// so word endings are not cut.
class NoiseGate
{
public:
    explicit NoiseGate(double floorMin = 0.0015) : floorMin_(floorMin) {}

    // Once per frame with the frame's RMS level; returns a gain in [0, 1].
    double next(double rms);
    void reset();
    // Shuts the gate at once, so that it opens only on a frame loud enough: a microphone just
    // opened then sends nothing until the player speaks.
    void shut() { gain_ = 0.0; }

    double floor() const { return floor_; }
    double gain() const { return gain_; }

private:
    double floorMin_;
    double floor_ = 0.004;
    double gain_ = 1.0;
};

// Levels a voice slowly towards one speaking volume: quiet talkers are raised, loud ones are
// pulled down quickly so nobody clips.
class AutoGain
{
public:
    explicit AutoGain(double target = 0.11) : target_(target) {}

    double next(double rms);
    void reset() { gain_ = 1.0; }

    double gain() const { return gain_; }

private:
    double target_;
    double gain_ = 1.0;
};

} // namespace velmora
