/*
 * Reads a property reply in two steps, first unwrapping the variant around the value, then
 * converting it to a number, with failure reported as none.
 */
#include "MorseApp/Instrument/Linux/RealtimeKitReply.h"

#include <QDBusVariant>

namespace kestrune::RealtimeKitReply {

QVariant propertyValue(const QList<QVariant>& arguments) {
    if (arguments.isEmpty()) {
        return {};
    }
    return qvariant_cast<QDBusVariant>(arguments.constFirst()).variant();
}

std::optional<qlonglong> longLongProperty(const QList<QVariant>& arguments) {
    bool ok = false;
    // A failed conversion also returns 0, so only ok tells it from a real 0.
    const qlonglong value = propertyValue(arguments).toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

std::optional<int> intProperty(const QList<QVariant>& arguments) {
    bool ok = false;
    const int value = propertyValue(arguments).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace kestrune::RealtimeKitReply
