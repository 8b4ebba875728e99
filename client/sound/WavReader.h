// SPDX-License-Identifier: GPL-3.0-or-later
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

// Reads a RIFF/WAVE file held in memory into 16-bit samples: PCM of 8 (unsigned), 16, 24 or 32
// bits, float of 32 or 64 bits, 8-bit µ-law or A-law, with a plain or an extensible header,
// mono or stereo, any rate from 1 kHz to 384 kHz. Anything else, or a file too damaged to make
// sense of, gives nothing.
std::optional<PcmClip> readWav(QByteArrayView bytes);

// The RIFF chunk walk shared by every WAV reader here: calls `visit(id, bodyOffset, size)` for
// each chunk header from byte 12 on, while at least 8 bytes remain, until `visit` returns false.
// Sizes are read as unsigned 32-bit and offsets kept in 64 bits, so a damaged size can only
// move the walk forward past the end, never wrap it back; odd sizes take their pad byte.
// `size` is as declared and may run past the end of `bytes`.
template <typename Visit> void walkChunks(QByteArrayView bytes, Visit visit)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const quint64 total = quint64(bytes.size());
    quint64 offset = 12;
    while (offset + 8 <= total) {
        const uchar* header = data + offset;
        const quint64 size = quint64(header[4]) | (quint64(header[5]) << 8) |
                             (quint64(header[6]) << 16) | (quint64(header[7]) << 24);
        const QByteArrayView id(reinterpret_cast<const char*>(header), 4);
        if (!visit(id, offset + 8, size))
            return;
        offset += 8 + size + (size & 1);
    }
}

// The body of the first `data` chunk, cut at the end of the file when its size runs past it;
// nothing when the file has none. The format chunk is not read.
std::optional<QByteArrayView> wavData(QByteArrayView bytes);

// How a recording's ends are treated when resampling: as silence beyond them, or, for a loop,
// as its other end, so the seam stays as smooth as the rest.
enum class Edges { Once, Loop };

// Band-limited conversion to another rate (windowed-sinc interpolation); the channel count is
// kept and the length scales with the rates.
PcmClip resampled(const PcmClip& clip, int targetRate, Edges edges = Edges::Once);

// The filter of a streaming interpolator that raises a rate by a whole `factor`: one row of
// `2 * zeroCrossings` taps per output phase, each row summing to one. Tap k weighs the input
// sample k places back from the newest; the output lags the input by `zeroCrossings` samples.
std::vector<std::vector<float>> interpolatorTaps(int factor, int zeroCrossings);

// One G.711 µ-law byte as a 16-bit sample.
qint16 mulawToLinear(quint8 code);
// One G.711 A-law byte as a 16-bit sample.
qint16 alawToLinear(quint8 code);

} // namespace velmora
