/*
 * Packs each sample into a sign bit, three exponent bits and four mantissa bits, all inverted, so
 * that steps grow with loudness; decoding reverses this up to the rounding.
 */
#include "voice/Mulaw.h"

namespace velmora {

quint8 Mulaw::encodeOne(qint16 sample)
{
    int s = sample; // widened, so that -32768 can be negated
    int sign = 0;
    if (s < 0) {
        sign = 0x80;
        s = -s;
    }
    if (s > CLIP)
        s = CLIP;
    s += BIAS;
    // The exponent is the place of the highest set bit, counted from bit 7, which the bias
    // guarantees. Sample 1000 gives s = 1132, exponent 3, mantissa 1 and byte 0xCE, which decodes
    // to 988.
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && (s & mask) == 0; mask >>= 1)
        --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return quint8(~(sign | (exponent << 4) | mantissa));
}

qint16 Mulaw::decodeOne(quint8 byte)
{
    const int u = (byte & 0xFF) ^ 0xFF;
    const int exponent = (u >> 4) & 7;
    const int mantissa = u & 0x0F;
    const int t = (((mantissa << 3) + BIAS) << exponent) - BIAS;
    return qint16((u & 0x80) ? -t : t);
}

void Mulaw::encode(const qint16* src, int n, quint8* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = encodeOne(src[i]);
}

void Mulaw::decode(const quint8* src, int n, qint16* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = decodeOne(src[i]);
}

} // namespace velmora
