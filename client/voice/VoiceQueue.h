#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace velmora {

// The playback queue: blocks of 16 kHz PCM from two producers (messages on the UI thread,
// polled chunks) and one consumer (the playback thread). Full, it drops the oldest on arrival:
// late speech is worth less than current speech.
class VoiceQueue
{
public:
    static constexpr int maxBlocks = 30;

    void push(QByteArray block);
    // The oldest block, waiting at most `wait` for one.
    std::optional<QByteArray> take(std::chrono::milliseconds wait);
    // Drops the oldest until at most `keep` wait.
    void trim(int keep);
    void clear();
    int size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<QByteArray> blocks_;
};

} // namespace velmora
