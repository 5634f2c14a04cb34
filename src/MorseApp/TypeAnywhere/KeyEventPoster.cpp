/*
 * Turns typed posts into key events and sends them one post at a time. Each post waits for the
 * modifiers, is recorded in the ledger and only then goes out. The first failure ends the work,
 * and the answer counts the posts that went out whole: with three posts and the second failing, it
 * is 1.
 */
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"

#include <utility>

namespace kestrune {

KeyEventPoster::KeyEventPoster(std::shared_ptr<KeyPosting> posting,
                               std::shared_ptr<PostLedger> ledger,
                               std::function<bool()> secureInput, Clock clock)
    : m_posting(std::move(posting))
    , m_ledger(std::move(ledger))
    , m_secureInput(std::move(secureInput))
    , m_clock(std::move(clock)) {}

int KeyEventPoster::post(const std::vector<TypedPost>& posts) {
    if (m_secureInput && m_secureInput()) {
        return 0;
    }
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const std::vector<KeyEvent> events = KeyEventPlan::events(posts[i]);
        // The wait comes before the record, so a modifier held too long leaves nothing in the
        // ledger.
        if (!m_posting->awaitModifiersReleased(modifierWait) || !postEvents(events)) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(posts.size());
}

bool KeyEventPoster::postEvents(const std::vector<KeyEvent>& events) {
    // A full ledger is a failed post: unrecorded keys would break the run they type.
    if (!m_ledger->record(events, m_clock())) {
        return false;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!m_posting->post(events[i])) {
            // Only the entries from the failed event on are withdrawn, since no key will come to
            // match them: with a down posted and its up failed, the down stays recorded.
            for (std::size_t j = i; j < events.size(); ++j) {
                m_ledger->withdraw(events[j].keyCode, events[j].down);
            }
            return false;
        }
    }
    return true;
}

} // namespace kestrune
