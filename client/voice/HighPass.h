#pragma once

namespace velmora {

// Second-order high-pass: takes out rumble, handling noise and the DC offset some
// microphones carry, which would otherwise hold the gate open and feed the echo canceller.
class HighPass
{
public:
    explicit HighPass(double rate, double cutoff = 110.0);

    double process(double v);
    void reset();

private:
    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

} // namespace velmora
