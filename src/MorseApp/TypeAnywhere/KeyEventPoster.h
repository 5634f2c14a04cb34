#pragma once

#include "MorseApp/TypeAnywhere/PostLedger.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"
#include "MorseCore/Clock.h"
#include "MorseCore/KeyEventPlan.h"

#include <functional>
#include <memory>

namespace kestrune {

// The display server's side of typing into the application in front. Main thread.
class KeyPosting {
public:
    virtual ~KeyPosting() = default;

    // Waits at most `timeout` seconds until no modifier key is held; false when one still is.
    // A key posted while one is held would reach the application as a shortcut.
    virtual bool awaitModifiersReleased(double timeout) = 0;
    // Posts one key event with no modifier; false when it could not be made or posted.
    virtual bool post(const KeyEvent& event) = 0;
    // The run ended: what typing borrowed of the session (a remapped key) is given back.
    virtual void rest() {}
};

// Types into the application in front with synthetic key events, writing each into the post
// ledger first so that the key tap does not take our own typing for the user's. Posts nothing
// while secure input is on. Main thread.
class KeyEventPoster final : public TypingSink {
public:
    // How long a post waits for the user to let go of a modifier before the run is given up.
    static constexpr double modifierWait = 2.0;

    KeyEventPoster(std::shared_ptr<KeyPosting> posting, std::shared_ptr<PostLedger> ledger,
                   std::function<bool()> secureInput, Clock clock);

    int post(const std::vector<TypedPost>& posts) override;
    void endRun(RunEnd) override { m_posting->rest(); }

private:
    bool postEvents(const std::vector<KeyEvent>& events);

    std::shared_ptr<KeyPosting> m_posting;
    std::shared_ptr<PostLedger> m_ledger;
    std::function<bool()> m_secureInput;
    Clock m_clock;
};

} // namespace kestrune
