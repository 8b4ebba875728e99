// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small WAV files built in memory, so each test shows the bytes it feeds the reader.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <optional>

namespace velmora::fixture {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

struct Chunk
{
    QByteArray id;
    QByteArray body;
    // The size written in the chunk header, when it should lie about the body.
    std::optional<quint32> declaredSize = std::nullopt;
};

inline QByteArray fmtBody(quint16 encoding, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 blockAlign = quint16(channels * bits / 8);
    return le16(encoding) + le16(channels) + le32(rate) + le32(rate * blockAlign) +
           le16(blockAlign) + le16(bits);
}

inline QByteArray samples16(const QList<qint16>& samples)
{
    QByteArray b;
    for (qint16 s : samples)
        b += le16(quint16(s));
    return b;
}

// RIFF/WAVE around the chunks; odd bodies get their pad byte.
inline QByteArray riff(const QList<Chunk>& chunks)
{
    QByteArray body = "WAVE";
    for (const Chunk& c : chunks) {
        body += c.id + le32(c.declaredSize.value_or(quint32(c.body.size()))) + c.body;
        if (c.body.size() % 2)
            body += '\0';
    }
    return "RIFF" + le32(quint32(body.size())) + body;
}

inline QByteArray pcmWav(int rate, int channels, const QList<qint16>& samples)
{
    return riff(
        {{"fmt ", fmtBody(1, quint16(channels), quint32(rate), 16)}, {"data", samples16(samples)}});
}

// A mono 48 kHz clip holding one value: what reaches the mixer shows which file played and
// at what gain.
inline QByteArray steadyWav(qint16 value, int frames = 4800)
{
    return pcmWav(48000, 1, QList<qint16>(frames, value));
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace velmora::fixture
