#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

// Reduces captured system sound to 8 kHz mono 16-bit by picking samples (no filter: the
// share is a courtesy channel, and picking costs nothing), and hands on whole one-second
// chunks. The fraction of the step carries from one read to the next.
class ShareResampler
{
public:
    static constexpr int RATE = 8000;
    static constexpr int CHUNK = 16000; // bytes: one second

    using Chunk = std::function<void(const QByteArray&)>;

    ShareResampler(int sourceRate, int channels, Chunk chunk);

    // Takes little-endian 16-bit interleaved frames; a trailing partial frame is ignored.
    void feed(const char* data, qsizetype bytes);
    // Bytes waiting for the next chunk.
    qsizetype pending() const { return out_.size(); }

private:
    const int channels_;
    const double step_;
    double phase_ = 0.0;
    QByteArray out_;
    Chunk chunk_;
};

// A capture device as the platform lists it, for the choice of what to share.
struct ShareDevice
{
    QString name;
    QString description;
    // Whether it captures 16-bit PCM at `rate` with `channels`.
    std::function<bool(int rate, int channels)> supports;
};

struct SharePick
{
    int index = -1; // in the device list
    int rate = 0;
    int channels = 0;
    bool loop = false;
    QString name;
};

// The loopback name fragments, lower case.
const QStringList& shareLoopFragments();
// The first loopback device that captures one of the share formats, else the first device
// that does; nothing when none does.
std::optional<SharePick> pickShareDevice(const QList<ShareDevice>& devices);

} // namespace velmora
