#include "voice/NoiseGate.h"

#include <algorithm>

namespace velmora {

double NoiseGate::next(double rms)
{
    // The floor falls fast (a quiet moment shows the true noise) and rises slowly (speech
    // must not teach the gate that it is noise).
    if (rms < floor_)
        floor_ = 0.9 * floor_ + 0.1 * rms;
    else
        floor_ = 0.998 * floor_ + 0.002 * rms;
    floor_ = std::max(floor_, floorMin_);
    const double openAt = 3.0 * floor_;
    const double shutAt = 1.35 * floor_;
    double target;
    if (rms >= openAt)
        target = 1.0;
    else if (rms <= shutAt)
        target = 0.0;
    else
        target = (rms - shutAt) / (openAt - shutAt);
    const double k = target > gain_ ? 0.55 : 0.12;
    gain_ += (target - gain_) * k;
    return std::clamp(gain_, 0.0, 1.0);
}

void NoiseGate::reset()
{
    floor_ = 0.004;
    gain_ = 1.0;
}

double AutoGain::next(double rms)
{
    if (rms <= 1e-5)
        return gain_;
    const double want = std::clamp(target_ / rms, 0.3, 4.0);
    const double k = want < gain_ ? 0.3 : 0.03;
    gain_ += (want - gain_) * k;
    return gain_;
}

} // namespace velmora
