#include "voice/HighPass.h"

#include <cmath>

namespace velmora {

HighPass::HighPass(double rate, double cutoff)
{
    const double w0 = 6.283185307179586 * cutoff / rate;
    const double cw = std::cos(w0);
    // The design's own rounding of the square root of two (Q = 0.7071), kept so that the
    // response matches the one players know.
    const double alpha = std::sin(w0) / 1.4142;
    const double a0 = 1.0 + alpha;
    b0_ = (1.0 + cw) / 2.0 / a0;
    b1_ = -(1.0 + cw) / a0;
    b2_ = b0_;
    a1_ = -2.0 * cw / a0;
    a2_ = (1.0 - alpha) / a0;
}

double HighPass::process(double v)
{
    const double y = b0_ * v + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = v;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void HighPass::reset()
{
    x1_ = x2_ = y1_ = y2_ = 0.0;
}

} // namespace velmora
