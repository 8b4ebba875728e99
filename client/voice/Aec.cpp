/*
 * Predicts the echo as a weighted sum of the newest played samples, subtracts it from the
 * microphone and corrects the weights by what is left. Aec::process does this once per sample
 * through the kernels AecKernels::of chose at construction, so the sample path never tests the
 * processor. With the AVX2 kernels a correction also prepares most of the next estimate, so a call
 * may lean on the one just before it and samples must come in order.
 */
#include "voice/Aec.h"

#include <algorithm>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VELMORA_AEC_X86 1
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// The reference: one accumulator, in order, exactly as written.
float dotPlain(const float* w, const float* x, int n)
{
    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
        sum += w[k] * x[k];
    return sum;
}

void updatePlain(float* w, const float* x, float g, int n)
{
    for (int k = 0; k < n; ++k)
        w[k] += g * x[k];
}

// Eight independent sums break the chain of dependent additions, so the compiler can keep
// several in flight (and vectorise them) on any processor.
float dotPortable(const float* w, const float* x, int n)
{
    float s[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j)
            s[j] += w[k + j] * x[k + j];
    // Joined pairwise, so the rounding can differ from dotPlain: the two agree closely but not bit
    // for bit.
    float sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    for (; k < n; ++k)
        sum += w[k] * x[k];
    return sum;
}

void updatePortable(float* w, const float* x, float g, int n)
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j)
            w[k + j] += g * x[k + j];
    for (; k < n; ++k)
        w[k] += g * x[k];
}

#ifdef VELMORA_AEC_X86
// The attribute lets this function use AVX2 and FMA without the whole build requiring them, so it
// may be called only where available(Path::Avx2) is true; elsewhere the processor would stop on an
// illegal instruction.
__attribute__((target("avx2,fma"))) float dotAvx2(const float* w, const float* x, int n)
{
    // Four accumulators of eight lanes: enough to cover the latency of the fused multiply-add.
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    int k = 0;
    for (; k + 32 <= n; k += 32) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(w + k), _mm256_loadu_ps(x + k), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(w + k + 8), _mm256_loadu_ps(x + k + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(w + k + 16), _mm256_loadu_ps(x + k + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(w + k + 24), _mm256_loadu_ps(x + k + 24), a3);
    }
    for (; k + 8 <= n; k += 8)
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(w + k), _mm256_loadu_ps(x + k), a0);
    const __m256 a = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    __m128 h = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    h = _mm_add_ps(h, _mm_movehl_ps(h, h));
    h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
    float sum = _mm_cvtss_f32(h);
    for (; k < n; ++k)
        sum += w[k] * x[k];
    return sum;
}

__attribute__((target("avx2,fma"))) void updateAvx2(float* w, const float* x, float g, int n)
{
    const __m256 gv = _mm256_set1_ps(g);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        _mm256_storeu_ps(w + k,
                         _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k), _mm256_loadu_ps(w + k)));
        _mm256_storeu_ps(
            w + k + 8, _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k + 8), _mm256_loadu_ps(w + k + 8)));
    }
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(w + k,
                         _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k), _mm256_loadu_ps(w + k)));
    for (; k < n; ++k)
        w[k] += g * x[k];
}

__attribute__((target("avx2,fma"))) float updateThenDotAvx2(float* w, const float* x, float g,
                                                            int n)
{
    const __m256 gv = _mm256_set1_ps(g);
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    int k = 0;
    if (n >= 8) {
        // The first block leaves out w[0] * x[-1]: x[-1] is outside the window.
        const __m256 nw = _mm256_fmadd_ps(gv, _mm256_loadu_ps(x), _mm256_loadu_ps(w));
        _mm256_storeu_ps(w, nw);
        // The load still touches x[-1], so that float must be readable although its value is
        // replaced by zero; Aec keeps a spare slot before its window for this.
        const __m256 prev = _mm256_blend_ps(_mm256_loadu_ps(x - 1), _mm256_setzero_ps(), 1);
        a0 = _mm256_mul_ps(nw, prev);
        k = 8;
    }
    for (; k + 16 <= n; k += 16) {
        const __m256 n0 = _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k), _mm256_loadu_ps(w + k));
        const __m256 n1 =
            _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k + 8), _mm256_loadu_ps(w + k + 8));
        _mm256_storeu_ps(w + k, n0);
        _mm256_storeu_ps(w + k + 8, n1);
        // The next sample shifts the history by one place, so each new weight meets x one earlier.
        // For n = 3 the function returns w[1] * x[0] + w[2] * x[1].
        a0 = _mm256_fmadd_ps(n0, _mm256_loadu_ps(x + k - 1), a0);
        a1 = _mm256_fmadd_ps(n1, _mm256_loadu_ps(x + k + 7), a1);
    }
    for (; k + 8 <= n; k += 8) {
        const __m256 n0 = _mm256_fmadd_ps(gv, _mm256_loadu_ps(x + k), _mm256_loadu_ps(w + k));
        _mm256_storeu_ps(w + k, n0);
        a0 = _mm256_fmadd_ps(n0, _mm256_loadu_ps(x + k - 1), a0);
    }
    const __m256 a = _mm256_add_ps(a0, a1);
    __m128 h = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    h = _mm_add_ps(h, _mm_movehl_ps(h, h));
    h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
    float sum = _mm_cvtss_f32(h);
    for (; k < n; ++k) {
        w[k] += g * x[k];
        // k is 0 here only when n is below 8; that weight waits for a sample that has not arrived
        // yet.
        if (k > 0)
            sum += w[k] * x[k - 1];
    }
    return sum;
}
#endif

} // namespace

AecKernels::Path AecKernels::best()
{
    static const Path path = available(Path::Avx2) ? Path::Avx2 : Path::Portable;
    return path;
}

bool AecKernels::available(Path path)
{
    if (path != Path::Avx2)
        return true;
#ifdef VELMORA_AEC_X86
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

AecKernels AecKernels::of(Path path)
{
    switch (path) {
    case Path::Plain:
        return {dotPlain, updatePlain, nullptr};
    case Path::Avx2:
#ifdef VELMORA_AEC_X86
        if (available(Path::Avx2))
            return {dotAvx2, updateAvx2, updateThenDotAvx2};
#endif
        break;
    case Path::Portable:
        break;
    }
    // Fused, the portable loops do not vectorise and run slower than apart.
    return {dotPortable, updatePortable, nullptr};
}

// At least one tap, so the window is never empty. With 4 taps buf_ has 9 floats: a spare one, then
// two copies of 4. window_ points into buf_, which must therefore not be resized.
Aec::Aec(int taps, float mu, AecKernels::Path path)
    : taps_(std::max(1, taps)), mu_(mu), kernels_(AecKernels::of(path)), w_(size_t(taps_), 0.0f),
      buf_(2 * size_t(taps_) + 1, 0.0f), window_(buf_.data() + 1)
{}

void Aec::reset()
{
    std::fill(w_.begin(), w_.end(), 0.0f);
    std::fill(buf_.begin(), buf_.end(), 0.0f);
    p_ = 0;
    pow_ = micS_ = refS_ = 0.0;
    frozen_ = false;
    partialValid_ = false;
}

double Aec::process(double mic, double ref)
{
    p_ = p_ == 0 ? taps_ - 1 : p_ - 1;
    float* const window = window_ + p_;
    // p_ steps downwards, so window[0] is to be the newest sample, and until then this slot holds
    // the one from taps_ calls ago, which now leaves the window.
    const double old = window[0];
    const float stored = float(ref);
    window[0] = stored;
    window[taps_] = stored;
    // The window's energy from the stored values on both sides, so that adding and removing
    // one sample cancel exactly and no drift is left once the far end falls silent.
    const double in = double(stored);
    pow_ = std::max(0.0, pow_ + in * in - old * old);
    refS_ = 0.999 * refS_ + 0.001 * ref * ref;
    micS_ = 0.999 * micS_ + 0.001 * mic * mic;
    const bool partial = partialValid_;
    // Cleared before any return: the carried sum fits this call's window only, and after a quiet
    // or frozen call the full dot product must run.
    partialValid_ = false;
    // With next to no reference energy there is no echo to model, so the weights and frozen_ stay
    // as they were.
    if (pow_ < 1e-7)
        return mic;
    // The doubled history makes the window after a wrap hold the same values the fused loop
    // read, so the carried partial sum holds across it.
    const float y =
        partial ? nextPartial_ + w_[0] * stored : kernels_.dot(w_.data(), window, taps_);
    const double e = mic - double(y);
    // A microphone well above the reference points to speech at this end, and learning from that
    // would spoil the weights. With refS_ at 0.01 it freezes above 0.015; the subtraction goes on
    // meanwhile.
    frozen_ = micS_ > 1.5 * refS_ + 1e-8;
    if (!frozen_) {
        // Dividing by the window's energy keeps the learning rate independent of loudness, and the
        // small addend bounds the step near silence. With mu_ 0.25, pow_ 1 and e 0.1, g is about
        // 0.025, which would cut the same window's error to about 0.075.
        const float g = mu_ * float(e) / float(pow_ + 0.0001);
        if (kernels_.updateThenDot) {
            nextPartial_ = kernels_.updateThenDot(w_.data(), window, g, taps_);
            partialValid_ = true;
        } else {
            kernels_.update(w_.data(), window, g, taps_);
        }
    }
    return e;
}

} // namespace velmora
