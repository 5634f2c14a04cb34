#pragma once

#include "MorseCore/Subscription.h"

#include <functional>

namespace kestrune {

// All sharing asks of the main instrument: whether the stage has marks to share. Main thread
// only.
class ShareStage {
public:
    virtual ~ShareStage() = default;

    // Hears at once whether the stage's tape has marks, then each change while subscribed.
    virtual Subscription followMarks(std::function<void(bool hasMarks)> marks) const = 0;
};

} // namespace kestrune
