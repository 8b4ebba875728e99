#pragma once

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace velmora {

// Decoded audio: interleaved signed 16-bit samples, one or two channels.
struct PcmClip
{
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint16> samples;

    qsizetype frames() const { return channels > 0 ? qsizetype(samples.size()) / channels : 0; }
};

// Reads a RIFF/WAVE file held in memory: 16-bit PCM or 8-bit µ-law, mono or stereo, any rate.
// Anything else, or a file too damaged to make sense of, gives nothing.
std::optional<PcmClip> readWav(QByteArrayView bytes);

// Linear interpolation to another rate; the channel count is kept.
PcmClip resampled(const PcmClip& clip, int targetRate);

// One G.711 µ-law byte as a 16-bit sample.
qint16 mulawToLinear(quint8 code);

} // namespace velmora
