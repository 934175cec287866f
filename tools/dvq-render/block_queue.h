// A bounded queue of blocks between two threads of a render. The producer
// waits while it is full, the consumer while it is empty; both wake at once
// when the queue is stopped, so that no stage of a failed render waits for
// one that has gone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

template <typename Block>
class BlockQueue {
public:
    explicit BlockQueue(std::size_t capacity) : capacity(capacity) {}

    // False when the queue was stopped (or closed) first; the block is dropped.
    bool push(Block block) {
        std::unique_lock<std::mutex> lock(mutex);
        ++producersWaiting;
        spaceLeft.wait(lock, [&] { return stopped || closed || blocks.size() < capacity; });
        --producersWaiting;
        if (stopped || closed) return false;
        blocks.push_back(std::move(block));
        const bool wake = consumersWaiting > 0;
        lock.unlock();
        if (wake) available.notify_one();
        return true;
    }
    // False when the queue was stopped, or closed and emptied.
    bool pop(Block& block) {
        std::unique_lock<std::mutex> lock(mutex);
        ++consumersWaiting;
        available.wait(lock, [&] { return stopped || closed || !blocks.empty(); });
        --consumersWaiting;
        if (stopped || blocks.empty()) return false;
        block = std::move(blocks.front());
        blocks.pop_front();
        const bool wake = producersWaiting > 0;
        lock.unlock();
        if (wake) spaceLeft.notify_one();
        return true;
    }
    // No more blocks: the consumer takes those queued, then pop() is false.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        available.notify_all();
        spaceLeft.notify_all();
    }
    // Both sides give up at once; queued blocks are dropped.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            blocks.clear();
        }
        available.notify_all();
        spaceLeft.notify_all();
    }

private:
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable available, spaceLeft;
    std::deque<Block> blocks;
    int consumersWaiting = 0, producersWaiting = 0;  // only a waiting side is woken
    bool closed = false, stopped = false;
};
