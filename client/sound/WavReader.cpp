// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace velmora {

namespace {

constexpr quint16 formatPcm = 1;
constexpr quint16 formatFloat = 3;
constexpr quint16 formatAlaw = 6;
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
    quint16 blockAlign = 0;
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
    f.blockAlign = le16(body + 12);
    f.bits = le16(body + 14);
    // The extensible header names the real encoding in the first two bytes of its sub-format.
    if (f.encoding == formatExtensible) {
        if (size < 40)
            return std::nullopt;
        f.encoding = le16(body + 24);
    }
    return f;
}

qint16 toSample(double value)
{
    return qint16(std::lrint(std::clamp(value, -32768.0, 32767.0)));
}

// Decodes one sample of `bytes` bytes at `p` into 16 bits. Wider samples are rounded, not cut,
// so quiet passages keep their shape.
using Decode = qint16 (*)(const uchar* p);

qint16 unsigned8(const uchar* p)
{
    return qint16((int(p[0]) - 128) * 256);
}
qint16 signed16(const uchar* p)
{
    return qint16(le16(p));
}
qint16 signed24(const uchar* p)
{
    const qint32 v = qint32((quint32(p[0]) << 8) | (quint32(p[1]) << 16) | (quint32(p[2]) << 24));
    return toSample(double(v) / 65536.0);
}
qint16 signed32(const uchar* p)
{
    return toSample(double(qint32(le32(p))) / 65536.0);
}
qint16 float32(const uchar* p)
{
    const quint32 bits = le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Not-a-number is damage; anything past full scale is held there.
    return std::isnan(value) ? 0 : toSample(double(value) * 32768.0);
}
qint16 float64(const uchar* p)
{
    const quint64 bits = quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isnan(value) ? 0 : toSample(value * 32768.0);
}
qint16 mulaw(const uchar* p)
{
    return mulawToLinear(p[0]);
}
qint16 alaw(const uchar* p)
{
    return alawToLinear(p[0]);
}

Decode decoderFor(const Format& f)
{
    switch (f.encoding) {
    case formatPcm:
        switch (f.bits) {
        case 8:
            return unsigned8;
        case 16:
            return signed16;
        case 24:
            return signed24;
        case 32:
            return signed32;
        default:
            return nullptr;
        }
    case formatFloat:
        return f.bits == 32 ? float32 : f.bits == 64 ? float64 : nullptr;
    case formatMulaw:
        return f.bits == 8 ? mulaw : nullptr;
    case formatAlaw:
        return f.bits == 8 ? alaw : nullptr;
    default:
        return nullptr;
    }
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

qint16 alawToLinear(quint8 code)
{
    const int a = code ^ 0x55;
    const int exponent = (a >> 4) & 0x07;
    const int mantissa = a & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (exponent > 0)
        magnitude = (magnitude + 0x100) << (exponent - 1);
    return qint16((a & 0x80) ? magnitude : -magnitude);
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
    const Decode decode = decoderFor(f);
    if (!decode)
        return std::nullopt;
    const quint64 bytesPerSample = f.bits / 8;
    // Some writers pad each frame; none may claim less than its samples take.
    const quint64 frameBytes = std::max<quint64>(f.blockAlign, bytesPerSample * f.channels);
    const quint64 frames = dataSize / frameBytes;
    if (frames == 0)
        return std::nullopt;

    PcmClip clip;
    clip.sampleRate = int(f.rate);
    clip.channels = f.channels;
    clip.samples.resize(frames * f.channels);
    const uchar* in = data + dataOffset;
    for (quint64 frame = 0; frame < frames; ++frame)
        for (quint64 c = 0; c < f.channels; ++c)
            clip.samples[frame * f.channels + c] =
                decode(in + frame * frameBytes + c * bytesPerSample);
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

namespace {

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// A Kaiser-windowed sinc at `x` zero crossings from its centre, for a kernel `halfWidth` zero
// crossings wide on each side, cutting at `cutoff` of the lower Nyquist frequency.
double windowedSinc(double x, double halfWidth, double beta, double cutoff)
{
    const double r = x / halfWidth;
    if (r <= -1.0 || r >= 1.0)
        return 0.0;
    const double window = besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
    const double t = std::numbers::pi * x * cutoff;
    return cutoff * (x == 0.0 ? 1.0 : std::sin(t) / t) * window;
}

// The interpolation kernel: a Kaiser-windowed sinc, tabulated finely and read with linear
// interpolation between entries. Its cut-off sits a little below the lower of the two rates'
// Nyquist frequencies, so that neither the images of upsampling nor the aliases of
// downsampling come through (about 80 dB down).
class Kernel
{
public:
    static constexpr int zeroCrossings = 32; // on each side, in steps of the lower rate
    static constexpr int steps = 256;        // table entries per zero crossing
    static constexpr double beta = 8.0;
    static constexpr double cutoff = 0.92; // of the lower Nyquist frequency

    static const Kernel& get()
    {
        static const Kernel kernel;
        return kernel;
    }

    // The kernel at `x` zero crossings from its centre (|x| < zeroCrossings).
    double at(double x) const
    {
        const double position = std::abs(x) * steps;
        const auto index = size_t(position);
        const double fraction = position - double(index);
        return table_[index] + (table_[index + 1] - table_[index]) * fraction;
    }

private:
    Kernel() : table_(size_t(zeroCrossings * steps + 2), 0.0)
    {
        for (size_t i = 0; i <= size_t(zeroCrossings * steps); ++i)
            table_[i] = windowedSinc(double(i) / steps, zeroCrossings, beta, cutoff);
    }

    std::vector<double> table_;
};

} // namespace

std::vector<std::vector<float>> interpolatorTaps(int factor, int zeroCrossings)
{
    factor = std::max(1, factor);
    const int taps = 2 * zeroCrossings;
    std::vector<std::vector<float>> phases(static_cast<size_t>(factor),
                                           std::vector<float>(static_cast<size_t>(taps)));
    for (int p = 0; p < factor; ++p) {
        // Tap k weighs the input sample k places back from the newest; the output for phase p
        // lies p/factor of a sample after the one `zeroCrossings` places back.
        double sum = 0.0;
        std::vector<double> row(static_cast<size_t>(taps));
        for (int k = 0; k < taps; ++k) {
            const double x = double(zeroCrossings - k) - double(p) / factor;
            row[size_t(k)] = windowedSinc(x, zeroCrossings, 8.0, 0.9);
            sum += row[size_t(k)];
        }
        for (int k = 0; k < taps; ++k)
            phases[size_t(p)][size_t(k)] = float(row[size_t(k)] / sum);
    }
    return phases;
}

PcmClip resampled(const PcmClip& clip, int targetRate, Edges edges)
{
    if (clip.sampleRate == targetRate || clip.frames() == 0 || targetRate <= 0 ||
        clip.sampleRate <= 0)
        return clip;
    const Kernel& kernel = Kernel::get();
    const qint64 inFrames = clip.frames();
    const qint64 inRate = clip.sampleRate;
    const qint64 outFrames = std::max<qint64>(1, inFrames * targetRate / inRate);
    const int channels = clip.channels;
    // Kernel steps per input sample: 1 when raising the rate, out/in when lowering it, so the
    // kernel always cuts at the lower rate's Nyquist frequency.
    const double scale = std::min(1.0, double(targetRate) / double(inRate));
    const double reach = Kernel::zeroCrossings / scale; // in input samples
    const bool loop = edges == Edges::Loop;

    PcmClip out;
    out.sampleRate = targetRate;
    out.channels = channels;
    out.samples.resize(size_t(outFrames) * size_t(channels));
    std::vector<double> sums(static_cast<size_t>(channels));

    // One output sample the general way: kernel read for each tap, ends cut or wrapped, the
    // weights that fell inside summed for the division.
    const auto general = [&](qint64 i) {
        const qint64 numerator = i * inRate;
        const qint64 whole = numerator / targetRate;
        const double centre = double(whole) + double(numerator % targetRate) / double(targetRate);
        qint64 first = qint64(std::ceil(centre - reach));
        qint64 last = qint64(std::floor(centre + reach));
        if (!loop) {
            first = std::max<qint64>(first, 0);
            last = std::min<qint64>(last, inFrames - 1);
        }
        std::fill(sums.begin(), sums.end(), 0.0);
        double weights = 0.0;
        for (qint64 j = first; j <= last; ++j) {
            const double x = (double(j) - centre) * scale;
            if (std::abs(x) >= Kernel::zeroCrossings)
                continue;
            const double w = kernel.at(x);
            qint64 source = j;
            if (loop)
                source = ((j % inFrames) + inFrames) % inFrames;
            const qint16* frame = clip.samples.data() + source * channels;
            for (int c = 0; c < channels; ++c)
                sums[size_t(c)] += w * frame[c];
            weights += w;
        }
        // Dividing by the weights that fell inside keeps a steady level steady, up to the
        // ends of a recording that does not loop.
        for (int c = 0; c < channels; ++c)
            out.samples[size_t(i) * size_t(channels) + size_t(c)] =
                toSample(weights != 0.0 ? sums[size_t(c)] / weights : 0.0);
    };

    // The rates in use are in small whole ratios (16 kHz to 48 kHz is 1:3, 44.1 kHz is 147:160):
    // then the output cycles through a few fixed positions between input samples, and each
    // position's taps are worked out once. Far from the ends, a sample is a plain dot product.
    const qint64 divisor = std::gcd(inRate, qint64(targetRate));
    const qint64 phases = targetRate / divisor;
    const qint64 stride = inRate / divisor;
    if (phases > 4096) {
        for (qint64 i = 0; i < outFrames; ++i)
            general(i);
        return out;
    }
    struct Phase
    {
        qint64 offset; // of the first tap from the input sample before the output position
        std::vector<float> taps;
    };
    std::vector<Phase> table(static_cast<size_t>(phases));
    for (qint64 p = 0; p < phases; ++p) {
        const double fraction = double(p) / double(phases);
        Phase& phase = table[size_t(p)];
        phase.offset = qint64(std::ceil(fraction - reach));
        const qint64 end = qint64(std::floor(fraction + reach));
        std::vector<double> weights;
        double sum = 0.0;
        for (qint64 k = phase.offset; k <= end; ++k) {
            const double x = (double(k) - fraction) * scale;
            const double w = std::abs(x) < Kernel::zeroCrossings ? kernel.at(x) : 0.0;
            weights.push_back(w);
            sum += w;
        }
        for (double w : weights)
            phase.taps.push_back(float(w / sum));
    }
    std::vector<float> acc(static_cast<size_t>(channels));
    for (qint64 i = 0; i < outFrames; ++i) {
        const qint64 step = i * stride;
        const Phase& phase = table[size_t(step % phases)];
        const qint64 first = step / phases + phase.offset;
        const auto count = qint64(phase.taps.size());
        if (first < 0 || first + count > inFrames) {
            general(i);
            continue;
        }
        const qint16* in = clip.samples.data() + first * channels;
        if (channels == 1) {
            // Eight running sums side by side, which the compiler can keep in one vector.
            float lanes[8] = {};
            const float* taps = phase.taps.data();
            qint64 k = 0;
            for (; k + 8 <= count; k += 8)
                for (int lane = 0; lane < 8; ++lane)
                    lanes[lane] += taps[k + lane] * float(in[k + lane]);
            float value = 0.0f;
            for (; k < count; ++k)
                value += taps[k] * float(in[k]);
            for (float lane : lanes)
                value += lane;
            out.samples[size_t(i)] = toSample(value);
            continue;
        }
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (qint64 k = 0; k < count; ++k)
            for (int c = 0; c < channels; ++c)
                acc[size_t(c)] += phase.taps[size_t(k)] * float(in[k * channels + c]);
        for (int c = 0; c < channels; ++c)
            out.samples[size_t(i) * size_t(channels) + size_t(c)] = toSample(acc[size_t(c)]);
    }
    return out;
}

} // namespace velmora
