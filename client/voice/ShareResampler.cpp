/*
 * Turns interleaved 16-bit capture into 8 kHz mono chunks by stepping a fractional read position
 * through the source frames, and separately chooses the capture device to take sound from. feed()
 * accepts reads of varying size, because the position and the partly filled chunk survive between
 * calls. pickShareDevice() probes the devices in list order for a workable format and lets a
 * loopback name outrank an earlier ordinary device.
 */
#include "voice/ShareResampler.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace velmora {

ShareResampler::ShareResampler(int sourceRate, int channels, Chunk chunk)
    : channels_(std::max(1, channels)), step_(double(std::max(1, sourceRate)) / RATE),
      chunk_(std::move(chunk))
{
    out_.reserve(CHUNK);
}

void ShareResampler::feed(const char* data, qsizetype bytes)
{
    const qsizetype frames = bytes / (2 * channels_);
    auto mono = [&](qsizetype frame) {
        int sum = 0;
        for (int c = 0; c < channels_; ++c)
            sum += qFromLittleEndian<qint16>(data + 2 * (frame * channels_ + c));
        return qint16(sum / channels_); // toward zero
    };
    // phase_ counts in source frames. At 44100 Hz step_ is 5.5125, so the frames taken are 0, 5,
    // 11, 16 and so on.
    while (phase_ < double(frames)) {
        char b[2];
        qToLittleEndian(mono(qsizetype(phase_)), b);
        out_.append(b, 2);
        if (out_.size() == CHUNK) {
            // The callback gets a reference to the buffer that is emptied right after, so it must
            // copy the QByteArray to keep it.
            chunk_(out_);
            out_.clear();
        }
        phase_ += step_;
    }
    // Rebases the position to the next read: after 10 frames at 44100 Hz it stands at 11.025, so
    // the next read starts at its frame 1.
    phase_ -= double(frames);
}

const QStringList& shareLoopFragments()
{
    static const QStringList fragments{
        QStringLiteral("stereo mix"),    QStringLiteral("stereomix"),
        QStringLiteral("what u hear"),   QStringLiteral("what you hear"),
        QStringLiteral("wave out mix"),  QStringLiteral("waveout mix"),
        QStringLiteral("loopback"),      QStringLiteral("cable output"),
        QStringLiteral("virtual audio"), QStringLiteral("vb-audio"),
        QStringLiteral("voicemeeter"),   QStringLiteral("mixed output"),
        QStringLiteral("monitor of")};
    return fragments;
}

std::optional<SharePick> pickShareDevice(const QList<ShareDevice>& devices)
{
    static constexpr std::pair<int, int> formats[] = {{44100, 2}, {48000, 2}, {44100, 1},
                                                      {22050, 1}, {16000, 1}, {8000, 1}};
    std::optional<SharePick> first;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const ShareDevice& d = devices[i];
        if (!d.supports)
            continue;
        const auto* format =
            std::find_if(std::begin(formats), std::end(formats),
                         [&](const auto& f) { return d.supports(f.first, f.second); });
        if (format == std::end(formats))
            continue;
        const QString label = (d.name + QLatin1Char(' ') + d.description).toLower();
        const bool loop = std::any_of(shareLoopFragments().begin(), shareLoopFragments().end(),
                                      [&](const QString& f) { return label.contains(f); });
        SharePick pick{int(i), format->first, format->second, loop, d.name};
        if (loop)
            return pick;
        if (!first)
            first = pick;
    }
    return first;
}

} // namespace velmora
