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

// Linear interpolation to another rate; the channel count is kept.
PcmClip resampled(const PcmClip& clip, int targetRate);

// One G.711 µ-law byte as a 16-bit sample.
qint16 mulawToLinear(quint8 code);

} // namespace velmora
