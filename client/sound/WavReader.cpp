#include "sound/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr quint16 formatPcm = 1;
constexpr quint16 formatMulaw = 7;
constexpr quint16 formatExtensible = 0xFFFE;
// Rates outside this range are damage, not audio; the bound also caps how far resampling can
// blow a small file up.
constexpr quint32 minRate = 1000;
constexpr quint32 maxRate = 384000;

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

struct Format
{
    quint16 encoding = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
};

std::optional<Format> parseFormat(const uchar* body, quint64 size)
{
    if (size < 16)
        return std::nullopt;
    Format f;
    f.encoding = le16(body);
    f.channels = le16(body + 2);
    f.rate = le32(body + 4);
    f.bits = le16(body + 14);
    // The extensible header names the real encoding in the first two bytes of its sub-format.
    if (f.encoding == formatExtensible) {
        if (size < 40)
            return std::nullopt;
        f.encoding = le16(body + 24);
    }
    return f;
}

} // namespace

qint16 mulawToLinear(quint8 code)
{
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return qint16((u & 0x80) ? -magnitude : magnitude);
}

std::optional<PcmClip> readWav(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const quint64 total = quint64(bytes.size());
    if (total < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;

    std::optional<Format> format;
    bool damagedFormat = false;
    quint64 dataOffset = 0;
    quint64 dataSize = 0;
    bool haveData = false;
    walkChunks(bytes, [&](QByteArrayView id, quint64 body, quint64 size) {
        if (id == "fmt " && !format) {
            if (body + size > total) {
                damagedFormat = true;
                return false;
            }
            format = parseFormat(data + body, size);
            if (!format) {
                damagedFormat = true;
                return false;
            }
        } else if (id == "data" && !haveData) {
            // Streaming writers leave the size unknown (0xFFFFFFFF) or wrong: play what is there.
            haveData = true;
            dataOffset = body;
            dataSize = std::min(size, total - body);
        }
        return !(format && haveData);
    });
    if (damagedFormat)
        return std::nullopt;
    if (!format || !haveData)
        return std::nullopt;

    const Format& f = *format;
    if (f.channels < 1 || f.channels > 2 || f.rate < minRate || f.rate > maxRate)
        return std::nullopt;
    int bytesPerSample = 0;
    if (f.encoding == formatPcm && f.bits == 16)
        bytesPerSample = 2;
    else if (f.encoding == formatMulaw && f.bits == 8)
        bytesPerSample = 1;
    else
        return std::nullopt;

    const quint64 frameBytes = quint64(bytesPerSample) * f.channels;
    const quint64 frames = dataSize / frameBytes;
    if (frames == 0)
        return std::nullopt;

    PcmClip clip;
    clip.sampleRate = int(f.rate);
    clip.channels = f.channels;
    clip.samples.resize(frames * f.channels);
    const uchar* in = data + dataOffset;
    if (bytesPerSample == 2) {
        for (qsizetype i = 0; i < qsizetype(clip.samples.size()); ++i)
            clip.samples[i] = qint16(le16(in + 2 * i));
    } else {
        for (qsizetype i = 0; i < qsizetype(clip.samples.size()); ++i)
            clip.samples[i] = mulawToLinear(in[i]);
    }
    return clip;
}

std::optional<QByteArrayView> wavData(QByteArrayView bytes)
{
    std::optional<QByteArrayView> found;
    walkChunks(bytes, [&](QByteArrayView id, quint64 body, quint64 size) {
        if (id != "data")
            return true;
        const quint64 available = quint64(bytes.size()) - body;
        found = bytes.sliced(qsizetype(body), qsizetype(std::min(size, available)));
        return false;
    });
    return found;
}

PcmClip resampled(const PcmClip& clip, int targetRate)
{
    if (clip.sampleRate == targetRate || clip.frames() == 0 || targetRate <= 0)
        return clip;
    const qint64 inFrames = clip.frames();
    const qint64 inRate = clip.sampleRate;
    const qint64 outFrames = std::max<qint64>(1, inFrames * targetRate / inRate);
    const int channels = clip.channels;

    PcmClip out;
    out.sampleRate = targetRate;
    out.channels = channels;
    out.samples.resize(outFrames * channels);
    // Source positions in exact integer steps of inRate/targetRate: no drift over long clips.
    for (qint64 i = 0; i < outFrames; ++i) {
        const qint64 position = i * inRate;
        const qint64 first = position / targetRate;
        const qint64 second = std::min(first + 1, inFrames - 1);
        const double fraction = double(position % targetRate) / double(targetRate);
        for (int c = 0; c < channels; ++c) {
            const double a = clip.samples[first * channels + c];
            const double b = clip.samples[second * channels + c];
            out.samples[i * channels + c] = qint16(std::lround(a + (b - a) * fraction));
        }
    }
    return out;
}

} // namespace velmora
