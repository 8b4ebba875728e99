/*
 * Hands audio blocks between threads under one mutex, discarding from the oldest end whenever
 * push() or trim() meets its limit.
 */
#include "voice/VoiceQueue.h"

namespace velmora {

void VoiceQueue::push(QByteArray block)
{
    {
        std::lock_guard lock(mutex_);
        while (int(blocks_.size()) >= maxBlocks)
            blocks_.pop_front();
        blocks_.push_back(std::move(block));
    }
    // Notified after the lock is released, so the woken consumer does not block on it.
    arrived_.notify_one();
}

std::optional<QByteArray> VoiceQueue::take(std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    // The predicate handles spurious wakeups and blocks that were already waiting.
    if (!arrived_.wait_for(lock, wait, [this] { return !blocks_.empty(); }))
        return std::nullopt;
    QByteArray block = std::move(blocks_.front());
    blocks_.pop_front();
    return block;
}

void VoiceQueue::trim(int keep)
{
    std::lock_guard lock(mutex_);
    while (int(blocks_.size()) > keep)
        blocks_.pop_front();
}

void VoiceQueue::clear()
{
    std::lock_guard lock(mutex_);
    blocks_.clear();
}

int VoiceQueue::size() const
{
    std::lock_guard lock(mutex_);
    return int(blocks_.size());
}

} // namespace velmora
