#pragma once

#include <QList>
#include <QVariant>

#include <optional>

namespace kestrune::RealtimeKitReply {

// The arguments of RealtimeKit's Properties.Get replies, read the way the priority request
// uses them. Apart from the live call so that any reply can be tried without the service. Pure;
// any thread.

// The property's value (the variant the reply's first argument wraps); invalid when none.
QVariant propertyValue(const QList<QVariant>& arguments);
// The value as a whole number (RTTimeUSecMax); none when it does not read as one.
std::optional<qlonglong> longLongProperty(const QList<QVariant>& arguments);
// The value as an int (MaxRealtimePriority, MinNiceLevel); none when it does not read as one.
std::optional<int> intProperty(const QList<QVariant>& arguments);

} // namespace kestrune::RealtimeKitReply
