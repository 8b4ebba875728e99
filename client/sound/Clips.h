// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class AudioEngine;
class ClipLine;

// Recorded speech: announcements whose normalised text has a recording play it instead of
// screen-reader speech. One worker thread ("commentary") feeds one output line; a one-deep
// queue lets a fresh line displace a stale waiting one, and a critical line (a goal) cuts
// whatever is being said.
class Clips
{
public:
    static constexpr double RATE = 12000.0;
    static constexpr int chunkBytes = 480; // 40 ms

    // The one-deep queue: the line that plays next.
    struct Slot
    {
        std::optional<QString> key;
        bool critical = false;
    };
    struct Offered
    {
        bool dropped = false; // a line was discarded: the waiting one, or the new one
        bool cut = false;     // the playing line must stop
        bool taken = false;   // the new line is the one waiting now
    };
    // Puts a new line into the slot as the queueing policy says: a fresh line replaces a stale
    // waiting one, a waiting critical line gives way only to another critical line, and a
    // critical line always cuts the line that plays.
    static Offered offer(Slot& slot, const QString& key, bool critical);

    // `clipsRoot` holds index.tsv and the recordings: a resource prefix or a plain folder.
    explicit Clips(AudioEngine& engine, QString clipsRoot = QStringLiteral(":/clips/"));
    ~Clips();
    Clips(const Clips&) = delete;
    Clips& operator=(const Clips&) = delete;

    // The key a text is looked up by: letter variants folded, marks and tatweel dropped,
    // everything but letters and digits turned into single spaces.
    static QString norm(const QString& s);
    // The id of an index line: "c_" and the first ten hex digits of the MD5 of its text.
    static QString idOf(const QString& text);

    bool has(const QString& text);
    // Loads the recording of every text that has one, so that its first play does not wait.
    void prewarm(const QStringList& lines);
    // False when there is no recording for the text, or no output to play it on: the caller
    // speaks the text then. True when the line was handed to the queue, played or dropped.
    // A line taken whose audio then cannot be delivered goes to the undelivered callback.
    bool play(const QString& text, bool critical = false);
    // Called, on the worker thread, with the text of a line taken by play() that could not be
    // heard after all: the output failed to open, went away during the line, or stopped
    // draining. Set it empty before whatever it reaches goes away.
    using Undelivered = std::function<void(const QString& text)>;
    void setUndelivered(Undelivered undelivered);
    // Empties the waiting slot, cuts the playing line and discards what it had buffered.
    void stop();

    qint64 lastDispatchMs() const { return lastDispatchMs_; }
    qint64 firstWriteMs() const { return firstWriteMs_; }
    int droppedLines() const { return droppedLines_; }
    int playedLines() const { return playedLines_; }

    // Blocks until the worker has nothing waiting and nothing playing (tests).
    bool waitUntilIdle(int timeoutMs);
    // The key of the line waiting to play, if any (diagnostics).
    std::optional<QString> waitingKey();

private:
    const QHash<QString, QString>& map();
    std::optional<QByteArray> payload(const QString& key);
    void startWorker();
    void work();
    enum class Outcome { Played, Cut, Undelivered };
    Outcome playNow(const QByteArray& bytes, quint64 generation);
    // Waits, for a short while, for an output that is still opening. False when it did not
    // open, or when the line was cut meanwhile.
    bool awaitOutput(quint64 generation);
    bool cutSince(quint64 generation) const { return cutGeneration_.load() != generation; }

    AudioEngine& engine_;
    const QString root_;

    std::once_flag mapBuilt_;
    QHash<QString, QString> map_;

    std::mutex dataMutex_;
    QHash<QString, QByteArray> data_;

    // Guards the waiting slot and wakes the worker.
    std::mutex lock_;
    std::condition_variable wake_;
    Slot waiting_;
    // The waiting line's text as the caller gave it, to be spoken if it cannot be heard.
    QString waitingText_;
    qint64 enqueuedAtNs_ = -1;
    bool playing_ = false;
    bool quit_ = false;
    // Every cut request moves this on; a line stops when it differs from the value taken with
    // the line. A cut asked for between taking a line and starting it is therefore never lost.
    std::atomic<quint64> cutGeneration_{0};

    std::atomic<qint64> lastDispatchMs_{-1};
    std::atomic<qint64> firstWriteMs_{-1};
    std::atomic<int> droppedLines_{0};
    std::atomic<int> playedLines_{0};

    std::mutex undeliveredMutex_;
    Undelivered undelivered_;

    std::shared_ptr<ClipLine> line_;
    std::unique_ptr<QThread> worker_;
};

} // namespace velmora
