#pragma once

#include "MorseCore/HandKey.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TextEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

// The places that listen to an instrument. `harness` is a test harness's and hears everything.
enum class Surface { learn, onboarding, write, harness, anywhere };

// What a listener wants to hear; an absent action skips that kind.
struct InstrumentListener {
    std::function<void(const TimedLetter&)> letter; // a letter was decoded or keyed
    std::function<void(const TextEvent&)> text;     // a letter, word gap or erase as text
    std::function<void(double)> calibrated;         // a calibration run measured this unit (s)
    std::function<void(const HandKey&)> handKey;    // the hand pressed or released the key
};

// Ends one subscription when cancelled or destroyed, whichever comes first; at most once.
// Cancelling on the main thread removes the listener at once; from another thread the removal
// is posted to the main thread. Move-only.
class ListenerToken {
public:
    ListenerToken() = default;
    explicit ListenerToken(std::function<void()> cancel);
    ListenerToken(ListenerToken&& other) noexcept;
    ListenerToken& operator=(ListenerToken&& other) noexcept;
    ListenerToken(const ListenerToken&) = delete;
    ListenerToken& operator=(const ListenerToken&) = delete;
    ~ListenerToken();

    // Any thread.
    void cancel();

private:
    std::function<void()> m_cancel;
};

// Hands what the instrument decoded, and the hand's edges, to the listeners of the surface in
// front. Owned by the instrument controller. Main thread only; tokens may be released anywhere.
class LetterStream {
public:
    LetterStream();
    LetterStream(const LetterStream&) = delete;
    LetterStream& operator=(const LetterStream&) = delete;

    // Which surface hears now; none at start, when only harness listeners hear.
    std::optional<Surface> active() const { return m_state->active; }
    void setActive(std::optional<Surface> surface) { m_state->active = surface; }

    // Listeners hear in the order they subscribed. The token holds the stream weakly: released
    // after the stream is gone, it does nothing.
    ListenerToken subscribe(Surface surface, InstrumentListener listener);

    // Every hand key, then every letter, then every text event, then every calibration, each
    // to every listener that hears it. A listener subscribed meanwhile first hears the next
    // delivery; one cancelled meanwhile is not called again.
    void deliver(const std::vector<HandKey>& handKeys, const std::vector<TimedLetter>& letters,
                 const std::vector<TextEvent>& texts, const std::vector<double>& calibrated);

private:
    struct Entry {
        std::uint64_t id = 0;
        Surface surface = Surface::harness;
        InstrumentListener listener;
    };
    struct State {
        std::optional<Surface> active;
        std::vector<Entry> listeners;
        std::uint64_t nextID = 0;
    };

    template <typename Value, typename Action>
    void deliverEach(const std::vector<Value>& values, Action InstrumentListener::*action);

    static void remove(const std::weak_ptr<State>& state, std::uint64_t id);

    std::shared_ptr<State> m_state;
};

} // namespace kestrune
