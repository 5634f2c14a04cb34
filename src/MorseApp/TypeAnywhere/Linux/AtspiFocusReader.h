#pragma once

#include "MorseApp/TypeAnywhere/FocusReading.h"

#include <memory>
#include <optional>

namespace kestrune {

// The focused element of the desktop and its caret, through AT-SPI: the active window's focused
// descendant, found within a bounded walk. Every call is bounded at FocusReading::timeout, and a
// whole read gives up once a call has taken about that long, so a stopped application holds up
// typing for one timeout at most. Without an accessibility bus nothing is focused, so that erases
// are refused while letters are still typed. Main thread.
class AtspiFocusReader final : public FocusReading {
public:
    // The elements a read looks at, at most.
    static constexpr int walkLimit = 400;
    // The longest a read walks an application that answers, in seconds.
    static constexpr double walkBudget = 1.0;

    AtspiFocusReader();
    ~AtspiFocusReader() override;
    AtspiFocusReader(const AtspiFocusReader&) = delete;
    AtspiFocusReader& operator=(const AtspiFocusReader&) = delete;

    std::optional<FocusTarget> focused() override;
    std::unique_ptr<CaretSource> caret(const FocusTarget& target) override;
    // The focused element is a password field: typing into it would be reading a secret.
    bool passwordFocused();

private:
    struct Found;

    std::unique_ptr<Found> find();
    bool available();

    // How long a password check's walk stands for the focus, in seconds.
    static constexpr double reuse = 0.05;

    std::optional<bool> m_available; // unknown until the first read
    std::unique_ptr<Found> m_last;
    double m_lastAt = -1; // when a password check last walked; -1: used up
};

} // namespace kestrune
