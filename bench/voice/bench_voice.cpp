// The echo canceller's cost per 60 ms capture frame (960 samples at 16 kHz, 3072 taps), on
// each kernel path beside the plain single-precision loop in the same run. A frame's share of
// one core is its time divided by 60 ms; the counter `core_percent` reports it.

#include "voice/Aec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

constexpr int frame = 960;
constexpr int taps = 3072;

// A far end of noise and its echo 30 ms later, so that every sample adapts.
struct Signal
{
    std::vector<double> ref, mic;
    Signal()
    {
        uint32_t s = 11;
        const int n = frame * 16;
        ref.resize(size_t(n));
        mic.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            s = s * 1664525u + 1013904223u;
            ref[size_t(i)] = (double(s >> 8) / double(1 << 23) - 1.0) * 0.3;
            mic[size_t(i)] = i >= 480 ? 0.5 * ref[size_t(i - 480)] : 0.0;
        }
    }
};

void aecFrame(benchmark::State& state, AecKernels::Path path)
{
    if (!AecKernels::available(path)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    static const Signal signal;
    Aec aec(taps, 0.25f, path);
    size_t at = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < frame; ++i, ++at) {
            if (at == signal.ref.size())
                at = 0;
            sink += aec.process(signal.mic[at], signal.ref[at]);
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) * 0.06 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Echo return loss enhancement on a speech-like far end: voiced syllables (a gliding pitch
// with its harmonics, four syllables a second) through a decaying room response of 120 ms,
// measured over the last two of ten seconds. Reported as the counter `erle_db`.
void aecSpeechErle(benchmark::State& state)
{
    const int n = 16000 * 10;
    std::vector<double> far(static_cast<size_t>(n)), room(1920);
    uint32_t s = 5;
    auto noise = [&s] {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1 << 23) - 1.0;
    };
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = i / 16000.0;
        const double pitch = 120.0 + 40.0 * std::sin(6.283185307179586 * 0.7 * t);
        phase += 6.283185307179586 * pitch / 16000.0;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin(h * phase) / h;
        const double syllable = std::max(0.0, std::sin(6.283185307179586 * 4.0 * t));
        far[size_t(i)] = 0.15 * syllable * (v + 0.2 * noise());
    }
    for (size_t k = 0; k < room.size(); ++k)
        room[k] = 0.03 * noise() * std::exp(-double(k) / 300.0);
    room[160] += 0.4; // the direct path, 10 ms: the echo is quieter than the far end
    std::vector<double> mic(size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (size_t k = 0; k < room.size() && k <= size_t(i); ++k)
            mic[size_t(i)] += room[k] * far[size_t(i) - k];
    double erle = 0.0;
    for (auto _ : state) {
        Aec aec(taps);
        double in = 0.0, out = 0.0;
        for (int i = 0; i < n; ++i) {
            const double e = aec.process(mic[size_t(i)], far[size_t(i)]);
            if (i >= n - 32000) {
                in += mic[size_t(i)] * mic[size_t(i)];
                out += e * e;
            }
        }
        erle = 10.0 * std::log10(in / std::max(out, 1e-30));
    }
    state.counters["erle_db"] = erle;
}

} // namespace

BENCHMARK(aecSpeechErle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(aecFrame, plain, AecKernels::Path::Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, portable, AecKernels::Path::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, avx2, AecKernels::Path::Avx2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
