/*
 * Keeps the listeners in a shared state and hands each delivered value to those whose surface is
 * active. Tokens hold that state only weakly, so a token and the stream may end in either order.
 * Delivery walks a list of ids rather than the entries, because a listener may subscribe, cancel
 * or change the active surface during its call.
 */
#include "MorseApp/Instrument/LetterStream.h"

#include "MorseCore/MainQueue.h"

#include <algorithm>
#include <utility>

namespace kestrune {

ListenerToken::ListenerToken(std::function<void()> cancel)
    : m_cancel(std::move(cancel)) {}

// The source is explicitly emptied, so its destructor does not end the subscription that moved
// here.
ListenerToken::ListenerToken(ListenerToken&& other) noexcept
    : m_cancel(std::exchange(other.m_cancel, nullptr)) {}

ListenerToken& ListenerToken::operator=(ListenerToken&& other) noexcept {
    // Without this check, assigning a token to itself would cancel its own subscription.
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
}

ListenerToken::~ListenerToken() {
    cancel();
}

void ListenerToken::cancel() {
    // Emptied before the action runs, so a second or nested cancel finds nothing to do.
    if (auto action = std::exchange(m_cancel, nullptr)) {
        action();
    }
}

LetterStream::LetterStream()
    : m_state(std::make_shared<State>()) {}

ListenerToken LetterStream::subscribe(Surface surface, InstrumentListener listener) {
    // Ids only count up, so a removal that arrives late cannot hit a newer entry.
    const std::uint64_t id = m_state->nextID++;
    m_state->listeners.push_back({id, surface, std::move(listener)});
    std::weak_ptr<State> weak = m_state;
    return ListenerToken([weak = std::move(weak), id] {
        if (MainQueue::isCurrent()) {
            remove(weak, id);
        } else {
            // The posted removal carries its own weak state and id, as the token may be gone when
            // it runs.
            MainQueue::post([weak, id] { remove(weak, id); });
        }
    });
}

void LetterStream::remove(const std::weak_ptr<State>& weak, std::uint64_t id) {
    if (const auto state = weak.lock()) {
        std::erase_if(state->listeners, [id](const Entry& entry) { return entry.id == id; });
    }
}

template <typename Value, typename Action>
void LetterStream::deliverEach(const std::vector<Value>& values,
                               Action InstrumentListener::*action) {
    // Keep the state alive even if a listener releases the stream's owner meanwhile.
    const std::shared_ptr<State> state = m_state;
    for (const Value& value : values) {
        // Collected anew for each value: a listener that subscribes during one value's round is
        // not in that round's list.
        std::vector<std::uint64_t> ids;
        ids.reserve(state->listeners.size());
        for (const Entry& entry : state->listeners) {
            ids.push_back(entry.id);
        }
        for (const std::uint64_t id : ids) {
            // Looked up afresh: an earlier listener may have cancelled this one, or subscribed
            // others and so moved the entries.
            const auto found = std::find_if(state->listeners.begin(), state->listeners.end(),
                                            [id](const Entry& entry) { return entry.id == id; });
            if (found == state->listeners.end()) {
                continue;
            }
            // Read just before each call, so a listener that changes the active surface affects
            // those after it.
            const bool hears = found->surface == Surface::harness ||
                               (state->active && *state->active == found->surface);
            if (!hears || !(found->listener.*action)) {
                continue;
            }
            // A copy: the listener may cancel itself, destroying the entry during the call.
            const auto call = found->listener.*action;
            call(value);
        }
    }
}

void LetterStream::deliver(const std::vector<HandKey>& handKeys,
                           const std::vector<TimedLetter>& letters,
                           const std::vector<TextEvent>& texts,
                           const std::vector<double>& calibrated) {
    deliverEach(handKeys, &InstrumentListener::handKey);
    deliverEach(letters, &InstrumentListener::letter);
    deliverEach(texts, &InstrumentListener::text);
    deliverEach(calibrated, &InstrumentListener::calibrated);
}

} // namespace kestrune
