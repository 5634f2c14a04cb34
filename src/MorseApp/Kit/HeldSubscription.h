#pragma once

#include "MorseCore/Subscription.h"

class QObject;

namespace kestrune {

// Keeps `subscription` until `owner` is destroyed: how a view that a module builds follows a
// published value for as long as the view lives. Main thread only.
void holdSubscription(QObject& owner, Subscription subscription);

} // namespace kestrune
