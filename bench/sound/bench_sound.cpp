// SPDX-License-Identifier: GPL-3.0-or-later
// Costs on the sound path, each beside a reference measured in the same run: mixing one
// device block (5 ms) with many voices against mixing it empty, and loading a clip (decode and
// resample to 48 kHz) against copying its bytes.

#include "sound/Mixer.h"
#include "sound/OneShotVoice.h"
#include "sound/WavReader.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstring>

using namespace velmora;

namespace {

constexpr int blockFrames = 240; // 5 ms at 48 kHz

// A 300 ms 22.05 kHz mono tone as the placeholder set ships it.
QByteArray toneWav()
{
    const int rate = 22050;
    const int frames = rate * 3 / 10;
    QByteArray data(frames * 2, '\0');
    for (int i = 0; i < frames; ++i)
        qToLittleEndian(qint16(8000 * std::sin(i * 0.1)), data.data() + 2 * i);
    QByteArray fmt(16, '\0');
    qToLittleEndian(quint16(1), fmt.data());
    qToLittleEndian(quint16(1), fmt.data() + 2);
    qToLittleEndian(quint32(rate), fmt.data() + 4);
    qToLittleEndian(quint32(rate * 2), fmt.data() + 8);
    qToLittleEndian(quint16(2), fmt.data() + 12);
    qToLittleEndian(quint16(16), fmt.data() + 14);
    QByteArray size(4, '\0');
    QByteArray out = "WAVEfmt ";
    qToLittleEndian(quint32(16), size.data());
    out += size + fmt + "data";
    qToLittleEndian(quint32(data.size()), size.data());
    out += size + data;
    qToLittleEndian(quint32(out.size()), size.data());
    return "RIFF" + size + out;
}

void renderBlock(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const int channels = 2;
    Mixer mixer;
    std::vector<qint16> out(blockFrames * channels);
    for (auto _ : state) {
        // Voices last a second (200 blocks); they are topped up outside the timing.
        if (mixer.inputCount() < voices) {
            state.PauseTiming();
            while (mixer.inputCount() < voices)
                mixer.add(std::make_shared<OneShotVoice>(
                    PcmClip{48000, 1, std::vector<qint16>(48000, 1000)}, 0.5f));
            state.ResumeTiming();
        }
        mixer.render(out.data(), blockFrames, channels);
        benchmark::DoNotOptimize(out.data());
    }
}

void loadClip(benchmark::State& state)
{
    const QByteArray file = toneWav();
    for (auto _ : state) {
        std::optional<PcmClip> clip = readWav(file);
        PcmClip out = resampled(*clip, 48000);
        benchmark::DoNotOptimize(out.samples.data());
    }
}

void copyClipBytes(benchmark::State& state)
{
    const QByteArray file = toneWav();
    std::vector<char> copy(size_t(file.size()));
    for (auto _ : state) {
        std::memcpy(copy.data(), file.constData(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

BENCHMARK(renderBlock)->Arg(0)->Arg(1)->Arg(20)->Arg(100);
BENCHMARK(copyClipBytes);
BENCHMARK(loadClip);

BENCHMARK_MAIN();
