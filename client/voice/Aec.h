#pragma once

#include <vector>

namespace velmora {

// The two inner loops of the echo canceller, over contiguous single-precision arrays:
// the echo estimate (a dot product) and the weight update (w += g * x).
struct AecKernels
{
    enum class Path { Plain, Portable, Avx2 };

    float (*dot)(const float* w, const float* x, int n);
    void (*update)(float* w, const float* x, float g, int n);
    // The update fused with most of the next sample's estimate: after w += g * x, returns
    // the sum over k >= 1 of w[k] * x[k - 1], which is the next window's estimate but for its
    // newest sample. One pass over the arrays instead of two. Null where it does not pay.
    float (*updateThenDot)(float* w, const float* x, float g, int n);

    // The fastest path this processor runs.
    static Path best();
    static bool available(Path path);
    // The kernels of `path`; an unavailable path gives the portable one.
    static AecKernels of(Path path);
};

// Adaptive echo canceller (normalised LMS with a double-talk freeze): removes from the
// microphone what the client itself played, so that others do not hear themselves.
class Aec
{
public:
    explicit Aec(int taps, float mu = 0.25f, AecKernels::Path path = AecKernels::best());

    // Returns `mic` with the echo of the reference `ref` removed; one call per sample.
    double process(double mic, double ref);
    void reset();

    bool frozen() const { return frozen_; }
    int taps() const { return taps_; }
    const std::vector<float>& weights() const { return w_; }

private:
    int taps_;
    float mu_;
    AecKernels kernels_;
    std::vector<float> w_;
    // Every reference sample twice, at p and at p + taps, so that the newest taps samples
    // are always one contiguous window and the loops never test for a wrap.
    std::vector<float> buf_;
    // The window's start in buf_: one sample of room before it, which the fused loop reads.
    float* window_ = nullptr;
    int p_ = 0;
    // The next estimate, but for its newest sample, as the fused update left it; valid only
    // for the very next call after an update.
    float nextPartial_ = 0.0f;
    bool partialValid_ = false;
    double pow_ = 0.0;
    double micS_ = 0.0;
    double refS_ = 0.0;
    bool frozen_ = false;
};

} // namespace velmora
