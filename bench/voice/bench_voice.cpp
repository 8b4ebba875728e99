// The echo canceller's cost per 60 ms capture frame (960 samples at 16 kHz, 3072 taps), on
// each kernel path beside the plain single-precision loop in the same run. A frame's share of
// one core is its time divided by 60 ms; the counter `core_percent` reports it.

#include "voice/Aec.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_CAPTURE(aecFrame, plain, AecKernels::Path::Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, portable, AecKernels::Path::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, avx2, AecKernels::Path::Avx2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
