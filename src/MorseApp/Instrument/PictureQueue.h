#pragma once

#include "MorseCore/Clock.h"
#include "MorseMachine/MachineCommand.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kestrune {

// Machine page commands on their way to the page. While a send plays, the page must show a mark
// when it is heard, which is the audio output latency after it was performed; each item then
// waits for its due time. Items are never reordered. Main thread only.
class PictureQueue {
public:
    // Which glyph of a send is being shown; none when no glyph is.
    struct GlyphMarker {
        std::optional<int> index;
        friend bool operator==(const GlyphMarker&, const GlyphMarker&) = default;
    };
    using Batch = std::vector<MachineCommand>;
    using Item = std::variant<Batch, GlyphMarker>;
    using Apply = std::function<void(const Item&)>;

    // `apply` takes each item when it is due, in order.
    PictureQueue(Clock clock, Scheduler schedule, Apply apply);
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // With no latency and nothing waiting the item is applied now; otherwise it waits until
    // `latency` seconds from now.
    void enqueue(Item item, double latency);
    // Applies everything now, in order, whatever its due time.
    void flush();
    // Forgets the command batches; the glyph markers stay, in order, and keep their times.
    void dropBatches();

    std::size_t size() const { return m_items.size(); }
    bool timerPending() const { return static_cast<bool>(m_cancel); }

private:
    struct Waiting {
        double due = 0;
        Item item;
    };

    void run();
    void cancelTimer();

    Clock m_clock;
    Scheduler m_schedule;
    Apply m_apply;
    std::deque<Waiting> m_items;
    Cancel m_cancel;
    // Scheduled steps hold the queue through this, so a queue that has gone does nothing.
    std::shared_ptr<PictureQueue*> m_self;
};

} // namespace kestrune
