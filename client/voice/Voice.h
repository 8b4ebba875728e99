#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "voice/Aec.h"
#include "voice/HighPass.h"
#include "voice/NoiseGate.h"
#include "voice/RefRing.h"
#include "voice/VoiceQueue.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

class AudioEngine;
class Net;

// Where the microphone's samples come from: the capture device, or a script in tests.
// Used by the capture thread alone.
class VoiceMic
{
public:
    virtual ~VoiceMic() = default;
    // Whether the platform offers a capture line in 16 kHz 16-bit mono.
    virtual bool available() = 0;
    virtual bool open() = 0;
    // Up to `max` bytes of little-endian samples; 0 when none are ready yet, -1 on failure.
    virtual qint64 read(char* data, qint64 max) = 0;
    virtual void close() = 0;
};

// A capture line through QAudioSource: that input device, or the system's default.
std::unique_ptr<VoiceMic> deviceMic(const QAudioDevice& device = {});

// What voice chat needs from the application, handed in by the composition root.
struct VoiceHooks
{
    // Spoken to the player, not kept in the announcement history.
    std::function<void(const QString&)> say;
    // Written to the error log only.
    std::function<void(const QString&)> logError;
    // The id of the room the player is in, empty when none.
    std::function<QString()> currentRoomId;
    // Makes a capture line; empty means the device.
    std::function<std::unique_ptr<VoiceMic>()> makeMic;
};

// Live speech between the players of a room: the capture thread cleans and sends the
// microphone, polling fetches what the server holds, and the playback thread plays both
// arrival paths through one queue into the mixer. The root attaches it to the controller.
class Voice final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RATE = 16000;
    static constexpr int FRAME = 960;
    static constexpr int POLL_MS = 1800;
    static constexpr int TAPS = 3072;
    static constexpr int MAX_QUEUE = VoiceQueue::maxBlocks;
    // Blocks left waiting before each write; older ones are dropped to hold latency down.
    static constexpr int KEEP_BLOCKS = 8;

    Voice(Net& net, AudioEngine& audio, Clock& clock, VoiceHooks hooks);
    ~Voice();

    void onAudio(const J& m);
    void onPeers(const J& m);
    void onPeerJoin(int) {}
    void onMessage(const J&) {}
    void sync(const QList<int>& joinedSeats, int me);
    void setMic(bool on);
    bool joined() const { return joined_.load(); }
    void stop();

    bool micOn() const { return micOn_.load(); }
    int mySeat() const { return mySeat_; }
    QString roomId() const { return roomId_; }
    qint64 lastSeq() const { return lastSeq_; }
    qint64 framesSent() const { return framesSent_.load(); }
    qint64 framesPlayed() const { return framesPlayed_.load(); }
    int queued() const { return queue_.size(); }
    // Polls answered (or failed) in this process.
    qint64 pollsAnswered() const { return pollsAnswered_; }
    // Whether each worker thread is running its loop (diagnostics and tests).
    bool captureRunning() const;
    bool playbackRunning() const;

    // An 8 kHz chunk at 16 kHz: every sample followed by its mean with the next.
    static QByteArray doubleRate(const QByteArray& pcm8k);

private:
    struct Worker
    {
        // A QThread, not a bare thread: the capture device runs timers on the thread that
        // opened it.
        std::unique_ptr<QThread> thread;
        std::mutex mutex;
        bool looping = false;
    };
    // Starts the worker unless one is in its loop; one that is leaving is waited for first.
    void ensure(Worker& worker, void (Voice::*body)());
    // Called by a worker between iterations: whether to go on; a no also marks it leaving,
    // under the lock that ensure() takes, so a start never misses a leaving thread.
    bool keepGoing(Worker& worker, bool go);
    void join(Worker& worker);

    void captureLoop();
    void playbackLoop();
    void poll();
    void schedulePoll();
    void succeeded();
    void failed();

    Net& net_;
    AudioEngine& audio_;
    Clock& clock_;
    VoiceHooks hooks_;

    std::atomic<bool> joined_{false};
    std::atomic<bool> micOn_{false};
    QString roomId_;
    int mySeat_ = -1;
    VoiceQueue queue_;
    qint64 lastSeq_ = 0;
    int fails_ = 0;
    bool saidConnected_ = false, saidRetrying_ = false, saidFailed_ = false;
    RefRing ref_;
    std::atomic<qint64> framesSent_{0};
    std::atomic<qint64> framesPlayed_{0};
    // Counts sessions, so that a poll answered after its session ended is dropped.
    quint64 session_ = 0;
    Clock::Timer pollTimer_;
    bool polling_ = false;
    qint64 pollsAnswered_ = 0;

    // Used by the capture thread alone.
    HighPass hp_{double(RATE)};
    NoiseGate gate_;
    AutoGain agc_;
    Aec aec_{TAPS};

    Worker rec_, play_;
};

} // namespace velmora
