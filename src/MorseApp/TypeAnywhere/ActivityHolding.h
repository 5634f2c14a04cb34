#pragma once

namespace kestrune {

// Holds the process in its most responsive state while the user keys. Main thread.
class ActivityHolding {
public:
    virtual ~ActivityHolding() = default;
    // A second begin holds the one activity; an end without a begin does nothing.
    virtual void begin() = 0;
    virtual void end() = 0;
};

// Holds nothing.
class InertActivity final : public ActivityHolding {
public:
    void begin() override {}
    void end() override {}
};

} // namespace kestrune
