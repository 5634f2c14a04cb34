#pragma once

#include "MorseCore/Subscription.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrune {

// A value that tells its subscribers about every assignment: a new subscriber hears the current
// value at once, then every value published later, also one equal to the last. update() drops
// repeats instead, and subscribePart() hears only the changes of one part of the value: the way a
// view model is published, so that a view hears nothing when nothing it shows changed. edit()
// changes a large value in place and publishes it when its owner says it changed.
// Subscribers hear in the order they subscribed; one that subscribes during a delivery first
// hears the next one, one that unsubscribes during a delivery is not called again. Main thread
// only.
template <typename T>
class Published {
public:
    using Receiver = std::function<void(const T&)>;

    explicit Published(T value)
        : m_state(std::make_shared<State>(std::move(value))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return m_state->value; }

    void publish(T value) {
        m_state->value = std::move(value);
        deliver();
    }

    // Publishes the value only when it differs from the current one; true when it did.
    bool update(T value) requires std::equality_comparable<T> {
        if (value == m_state->value) {
            return false;
        }
        publish(std::move(value));
        return true;
    }

    // Changes the value in place through `change`, which returns whether it changed anything,
    // and publishes it only then: for a value too large to copy for each change, whose owner
    // knows what it changed.
    template <typename Change>
    requires std::is_invocable_r_v<bool, Change&, T&>
    bool edit(Change&& change) {
        if (!change(m_state->value)) {
            return false;
        }
        deliver();
        return true;
    }

    // The subscription holds this value weakly: released after it is gone, it does nothing.
    [[nodiscard]] Subscription subscribe(Receiver receiver) const {
        const std::uint64_t id = m_state->nextID++;
        m_state->receivers.emplace_back(id, receiver);
        std::weak_ptr<State> weak = m_state;
        Subscription subscription([weak, id] {
            if (const auto state = weak.lock()) {
                std::erase_if(state->receivers,
                              [id](const auto& entry) { return entry.first == id; });
            }
        });
        receiver(m_state->value);
        return subscription;
    }

    // Hears `pick(value)` at once, then again only when a publication changes that part.
    template <typename Pick, typename PartReceiver>
    [[nodiscard]] Subscription subscribePart(Pick pick, PartReceiver receiver) const {
        using Part = std::decay_t<std::invoke_result_t<Pick&, const T&>>;
        auto last = std::make_shared<std::optional<Part>>();
        return subscribe(
            [pick = std::move(pick), receiver = std::move(receiver), last](const T& value) mutable {
                Part part = pick(value);
                if (*last && **last == part) {
                    return;
                }
                *last = part;
                receiver(**last);
            });
    }

private:
    using Entry = std::pair<std::uint64_t, Receiver>;

    void deliver() {
        const auto state = m_state; // a receiver may drop the owner
        std::vector<std::uint64_t> ids;
        ids.reserve(state->receivers.size());
        for (const auto& entry : state->receivers) {
            ids.push_back(entry.first);
        }
        for (const std::uint64_t id : ids) {
            const auto found = std::ranges::find(state->receivers, id, &Entry::first);
            if (found != state->receivers.end()) {
                const Receiver receiver = found->second;
                receiver(state->value);
            }
        }
    }

    struct State {
        explicit State(T value)
            : value(std::move(value)) {}
        T value;
        std::vector<Entry> receivers;
        std::uint64_t nextID = 0;
    };

    std::shared_ptr<State> m_state;
};

} // namespace kestrune
