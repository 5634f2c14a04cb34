// The answers of the session's services as they arrive in variants: RealtimeKit's properties,
// logind's LockedHint and the screen saver's GetActive, and the caret and selection a text
// element gives over the accessibility bus. The input builds the reply's arguments: any D-Bus
// basic type, wrapped in variants, in arrays and dictionaries, as a service could answer.

#include "FuzzSupport.h"

#include "MorseApp/Instrument/Linux/RealtimeKitReply.h"
#include "MorseApp/TypeAnywhere/Linux/SessionReplies.h"

#include <QDBusVariant>
#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kestrune;

namespace {

// Builds D-Bus reply arguments out of the input bytes, hands them to the reply readers and aborts
// when a property of a result does not hold. One function makes a single variant and calls itself
// for containers, a second makes a short argument list of them, and the entry point draws a
// separate list for each service before it builds a caret case. All draws come from one provider,
// so their order decides what each byte means: a draw added or moved makes saved inputs replay as
// something else.
QVariant value(FuzzedDataProvider& input, int depth) {
    // Past depth 3 the choice stops at 12, which leaves out the container cases 13 to 15 and so
    // ends the recursion: a value begun at depth 0 reaches depth 4 at most.
    switch (input.ConsumeIntegralInRange(0, depth > 3 ? 12 : 15)) {
    case 0:
        return QVariant::fromValue(input.ConsumeIntegral<std::uint8_t>());
    case 1:
        return QVariant(input.ConsumeBool());
    case 2:
        return QVariant::fromValue(input.ConsumeIntegral<std::int16_t>());
    case 3:
        return QVariant::fromValue(input.ConsumeIntegral<std::uint16_t>());
    case 4:
        return QVariant(input.ConsumeIntegral<std::int32_t>());
    case 5:
        return QVariant(input.ConsumeIntegral<std::uint32_t>());
    case 6:
        return QVariant(static_cast<qlonglong>(input.ConsumeIntegral<std::int64_t>()));
    case 7:
        return QVariant(static_cast<qulonglong>(input.ConsumeIntegral<std::uint64_t>()));
    case 8: {
        // Every bit pattern: infinities, NaNs and numbers past any integer.
        const auto bits = input.ConsumeIntegral<std::uint64_t>();
        // The bits are copied, since a cast would convert the integer's value and could never give
        // a NaN or an infinity.
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    case 9:
        return QVariant(QString::fromStdString(input.ConsumeRandomLengthString(40)));
    case 10: {
        QStringList strings;
        for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
            strings << QString::fromStdString(input.ConsumeRandomLengthString(10));
        }
        return strings;
    }
    case 11:
        return {}; // no value at all
    case 12:
        return QVariant(QByteArray::fromStdString(input.ConsumeRandomLengthString(20)));
    case 13:
        return QVariant::fromValue(QDBusVariant(value(input, depth + 1)));
    case 14: {
        QVariantList list;
        for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n) {
            list << value(input, depth + 1);
        }
        return list;
    }
    default: {
        QVariantMap map;
        for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n) {
            // A repeated key replaces the earlier entry, so the map can hold fewer than n pairs.
            map.insert(QString::fromStdString(input.ConsumeRandomLengthString(10)),
                       value(input, depth + 1));
        }
        return map;
    }
    }
}

QList<QVariant> arguments(FuzzedDataProvider& input) {
    QList<QVariant> list;
    // Zero is a possible count and gives the empty reply checked below. A wrapped value starts at
    // depth 1 because its QDBusVariant already counts as one level.
    for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        // Properties.Get answers one variant: the usual shape comes first.
        list << (input.ConsumeBool() ? QVariant::fromValue(QDBusVariant(value(input, 1)))
                                     : value(input, 0));
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);

    const QList<QVariant> realtime = arguments(input);
    const QVariant property = RealtimeKitReply::propertyValue(realtime);
    // This holds one way only: an argument can itself be an invalid variant, so a list that is not
    // empty promises no valid property.
    if (realtime.isEmpty()) {
        fuzz::require(!property.isValid(), "no argument, no value");
    }
    if (RealtimeKitReply::longLongProperty(realtime) || RealtimeKitReply::intProperty(realtime)) {
        fuzz::require(property.isValid(), "a number comes from a value");
    }

    const QList<QVariant> locked = arguments(input);
    const auto hint = SessionReplies::propertyValue(locked);
    // Here the match is exact both ways: even an argument without a value must give a hint.
    fuzz::require(hint.has_value() == !locked.isEmpty(), "a reply with an argument has a value");
    SessionReplies::lockedHint(hint);
    const QList<QVariant> active = arguments(input);
    if (SessionReplies::screenSaverActive(active)) {
        fuzz::require(!active.isEmpty(), "active only when it says so");
    }

    const int caretAt = input.ConsumeIntegral<int>();
    std::optional<std::pair<int, int>> selected;
    if (input.ConsumeBool()) {
        // The start is drawn in its own statement because the order in which a call's arguments
        // are evaluated is unspecified. Neither number is bounded, so negative, reversed and far
        // too large selections occur.
        const int start = input.ConsumeIntegral<int>();
        selected = std::pair(start, input.ConsumeIntegral<int>());
    }
    const bool utf8 = input.ConsumeBool();
    // This takes all that is left, so it has to be the last draw. Read as UTF-16, an odd last byte
    // is dropped: 7 bytes give 3 units.
    const std::string text = input.ConsumeRemainingBytesAsString();
    // AT-SPI hands text over as UTF-8; lone surrogates are tried too.
    const QString whole = utf8 ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                               : QString(reinterpret_cast<const QChar*>(text.data()),
                                         static_cast<qsizetype>(text.size() / 2));
    const CaretSelection selection = SessionReplies::caretSelection(whole, caretAt, selected);
    fuzz::require(selection.kind == CaretSelection::Kind::range, "a caret is a range");
    // The length is compared with what remains after the location, as adding the two could
    // overflow. In a text of 5, location 3 allows a length of at most 2.
    fuzz::require(selection.location >= 0 && selection.length >= 0 &&
                      selection.location <= whole.size() &&
                      selection.length <= whole.size() - selection.location,
                  "the selection lies in the text");
    return 0;
}
