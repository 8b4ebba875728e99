// The echo canceller's cost per 60 ms capture frame (960 samples at 16 kHz, 3072 taps), on
// each kernel path beside the plain single-precision loop and speexdsp's canceller in the same
// run, and the echo each removes from a speech-like signal. A frame's share of
// one core is its time divided by 60 ms; the counter `core_percent` reports it.

#include "voice/Aec.h"

#include <benchmark/benchmark.h>

#ifdef VELMORA_HAVE_SPEEXDSP
#include <speex/speex_echo.h>
#endif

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

// A speech-like far end: voiced syllables (a gliding pitch with its harmonics, four syllables
// a second) and its echo through a decaying room response of 120 ms, quieter than the far end.
struct SpeechEcho
{
    static constexpr int n = 16000 * 10;
    std::vector<double> far, mic;
    SpeechEcho() : far(static_cast<size_t>(n)), mic(static_cast<size_t>(n), 0.0)
    {
        std::vector<double> room(1920);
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
        room[160] += 0.4; // the direct path, 10 ms
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < room.size() && k <= size_t(i); ++k)
                mic[size_t(i)] += room[k] * far[size_t(i) - k];
    }
    // Echo return loss enhancement over the last two seconds, in dB.
    double erle(const std::vector<double>& out) const
    {
        double in = 0.0, left = 0.0;
        for (int i = n - 32000; i < n; ++i) {
            in += mic[size_t(i)] * mic[size_t(i)];
            left += out[size_t(i)] * out[size_t(i)];
        }
        return 10.0 * std::log10(in / std::max(left, 1e-30));
    }
};

// ERLE on the speech-like far end, reported as the counter `erle_db`.
void aecSpeechErle(benchmark::State& state)
{
    static const SpeechEcho signal;
    std::vector<double> out(size_t(SpeechEcho::n));
    for (auto _ : state) {
        Aec aec(taps);
        for (int i = 0; i < SpeechEcho::n; ++i)
            out[size_t(i)] = aec.process(signal.mic[size_t(i)], signal.far[size_t(i)]);
    }
    state.counters["erle_db"] = signal.erle(out);
}

#ifdef VELMORA_HAVE_SPEEXDSP
// speexdsp's canceller with the same filter length, fed in 10 ms blocks: its cost per 60 ms
// frame and its ERLE on the same signals.
constexpr int speexBlock = 160;

void speexFrame(benchmark::State& state)
{
    static const Signal signal;
    SpeexEchoState* echo = speex_echo_state_init(speexBlock, taps);
    int rate = 16000;
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    std::vector<spx_int16_t> mic(frame), ref(frame), out(frame);
    size_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < frame; ++i, ++at) {
            if (at == signal.ref.size())
                at = 0;
            mic[size_t(i)] = spx_int16_t(signal.mic[at] * 32767);
            ref[size_t(i)] = spx_int16_t(signal.ref[at] * 32767);
        }
        for (int b = 0; b < frame; b += speexBlock)
            speex_echo_cancellation(echo, mic.data() + b, ref.data() + b, out.data() + b);
        benchmark::DoNotOptimize(out.data());
    }
    speex_echo_state_destroy(echo);
    state.counters["core_percent"] =
        benchmark::Counter(double(state.iterations()) * 0.06 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void speexSpeechErle(benchmark::State& state)
{
    static const SpeechEcho signal;
    std::vector<double> out(size_t(SpeechEcho::n));
    for (auto _ : state) {
        SpeexEchoState* echo = speex_echo_state_init(speexBlock, taps);
        int rate = 16000;
        speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        spx_int16_t mic[speexBlock], ref[speexBlock], res[speexBlock];
        for (int b = 0; b + speexBlock <= SpeechEcho::n; b += speexBlock) {
            for (int i = 0; i < speexBlock; ++i) {
                mic[i] = spx_int16_t(signal.mic[size_t(b + i)] * 32767);
                ref[i] = spx_int16_t(signal.far[size_t(b + i)] * 32767);
            }
            speex_echo_cancellation(echo, mic, ref, res);
            for (int i = 0; i < speexBlock; ++i)
                out[size_t(b + i)] = res[i] / 32767.0;
        }
        speex_echo_state_destroy(echo);
    }
    state.counters["erle_db"] = signal.erle(out);
}
#endif

} // namespace

BENCHMARK(aecSpeechErle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(aecFrame, plain, AecKernels::Path::Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, portable, AecKernels::Path::Portable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(aecFrame, avx2, AecKernels::Path::Avx2)->Unit(benchmark::kMicrosecond);
#ifdef VELMORA_HAVE_SPEEXDSP
BENCHMARK(speexSpeechErle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(speexFrame)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK_MAIN();
