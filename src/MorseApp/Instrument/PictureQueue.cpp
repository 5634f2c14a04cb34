/*
 * Holds items back by a latency and applies them from the front of one queue. An enqueued item
 * gets a due time; run() applies what is due and sets a single timer for the new front, while
 * flush() applies everything early. A non-empty m_cancel means that timer is pending.
 */
#include "MorseApp/Instrument/PictureQueue.h"

#include <algorithm>
#include <utility>

namespace kestrune {

PictureQueue::PictureQueue(Clock clock, Scheduler schedule, Apply apply)
    : m_clock(std::move(clock))
    , m_schedule(std::move(schedule))
    , m_apply(std::move(apply))
    , m_self(std::make_shared<PictureQueue*>(this)) {}

PictureQueue::~PictureQueue() {
    m_self.reset();
    cancelTimer();
}

void PictureQueue::enqueue(Item item, double latency) {
    if (latency <= 0 && m_items.empty()) {
        m_apply(item);
        return;
    }
    // Queue order wins over due time: at 10.0 an item with latency 0.2 is due at 10.2, and one
    // added next with latency 0 waits behind it.
    m_items.push_back({m_clock() + std::max(latency, 0.0), std::move(item)});
    if (!m_cancel) {
        run();
    }
}

void PictureQueue::run() {
    m_cancel = nullptr;
    const double now = m_clock();
    while (!m_items.empty() && m_items.front().due <= now) {
        Item item = std::move(m_items.front().item);
        m_items.pop_front();
        m_apply(item);
        // The item's owner may have flushed or scheduled meanwhile.
        if (m_cancel) {
            return;
        }
    }
    if (m_items.empty()) {
        return;
    }
    std::weak_ptr<PictureQueue*> weak = m_self;
    m_cancel = m_schedule(std::max(m_items.front().due - now, 0.0), [weak] {
        if (const auto self = weak.lock()) {
            (*self)->run();
        }
    });
}

void PictureQueue::flush() {
    cancelTimer();
    // Taken out first, so an item that m_apply enqueues cannot invalidate this loop.
    std::deque<Waiting> items = std::exchange(m_items, {});
    for (Waiting& waiting : items) {
        m_apply(waiting.item);
    }
}

void PictureQueue::dropBatches() {
    cancelTimer();
    std::erase_if(m_items, [](const Waiting& waiting) {
        return std::holds_alternative<Batch>(waiting.item);
    });
    // The timer may have been set for a dropped batch, so run() sets it for the remaining front.
    if (!m_items.empty()) {
        run();
    }
}

void PictureQueue::cancelTimer() {
    if (Cancel cancel = std::exchange(m_cancel, nullptr)) {
        cancel();
    }
}

} // namespace kestrune
