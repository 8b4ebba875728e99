#pragma once

#include <QtGlobal>

namespace velmora {

// G.711 µ-law, the wire form of voice: one byte per 16-bit sample.
class Mulaw
{
public:
    static constexpr int BIAS = 132;
    static constexpr int CLIP = 32635;

    static quint8 encodeOne(qint16 sample);
    static qint16 decodeOne(quint8 byte);

    static void encode(const qint16* src, int n, quint8* out);
    static void decode(const quint8* src, int n, qint16* out);
};

} // namespace velmora
