/*
 * Turns a message from the page into a MachineEvent in two stages. A QVariant body is first
 * rebuilt as a JSON value by helpers that call one another for nested maps and lists, and one part
 * that cannot be converted fails the whole body. The JSON overload of decode then checks the
 * value, reads "type" and fetches just the keys that kind needs, passing on the reader's error at
 * the first bad one. Both entry points share this second stage, so a body is judged by the same
 * rules whichever way it arrives. No state is kept between calls.
 */
#include "MorseMachine/MachineEvent.h"

#include "MorseCore/Numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

// Always with a decimal point or an exponent, as a reader expects of a double: -5.0, 12.5.
std::string decimalText(double value) {
    // A text like "-5" has none of these characters and gains ".0". The letters let an exponent,
    // "inf" or "nan" through unchanged, since "inf.0" would be no number.
    std::string text = Numbers::shortest(value);
    if (text.find_first_of(".eina") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string keyAreaText(const MachineEvent::Rect& area) {
    return "[" + decimalText(area.x) + ", " + decimalText(area.y) + ", " + decimalText(area.width) +
           ", " + decimalText(area.height) + "]";
}

// Declared ahead because the map and list helpers call it for their members while it calls them
// for nested containers.
std::optional<nlohmann::json> jsonOf(const QVariant& value);

// One template serves QVariantMap and QVariantHash, whose iterators both offer key() and value().
// A hash's arbitrary order does not matter, since the JSON object sorts its keys.
template <typename Map>
std::optional<nlohmann::json> jsonOfMap(const Map& map) {
    nlohmann::json object = nlohmann::json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::optional<nlohmann::json> member = jsonOf(it.value());
        if (!member) {
            return std::nullopt;
        }
        object[it.key().toStdString()] = *std::move(member);
    }
    return object;
}

// Keeps the order of the elements. An empty list gives an empty array rather than null, because
// the array type is set before the loop.
std::optional<nlohmann::json> jsonOfList(const QVariantList& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const QVariant& element : list) {
        std::optional<nlohmann::json> member = jsonOf(element);
        if (!member) {
            return std::nullopt;
        }
        array.push_back(*std::move(member));
    }
    return array;
}

// Tells two outcomes apart: a JSON null for a variant without a value, and no result at all for
// one that JSON cannot hold. Callers must pass the second on, or a bad member would look like a
// null sent by the page.
std::optional<nlohmann::json> jsonOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return nlohmann::json(nullptr);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return nlohmann::json(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        // Signed and unsigned integers take separate paths so that both keep their full range:
        // 18446744073709551615 fits the unsigned path but not a signed 64-bit integer.
        return nlohmann::json(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return nlohmann::json(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Refused here because the JSON library would write such a number as null, hiding the bad
        // value.
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return nlohmann::json(number);
    }
    case QMetaType::QString:
        return nlohmann::json(value.toString().toStdString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return jsonOfList(value.toList());
    case QMetaType::QVariantMap:
        return jsonOfMap(value.toMap());
    case QMetaType::QVariantHash:
        return jsonOfMap(value.toHash());
    case QMetaType::QJsonValue:
        // Unwraps to a plain variant and goes round again, so the wrapped value meets the same
        // cases. An undefined QJsonValue becomes an invalid variant and so null.
        return jsonOf(value.toJsonValue().toVariant());
    case QMetaType::QJsonObject:
        return jsonOfMap(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return jsonOfList(value.toJsonArray().toVariantList());
    case QMetaType::QJsonDocument: {
        const QJsonDocument document = value.toJsonDocument();
        if (document.isObject()) {
            return jsonOfMap(document.object().toVariantMap());
        }
        if (document.isArray()) {
            return jsonOfList(document.array().toVariantList());
        }
        // A document with neither an object nor an array at its top counts as null. As a whole
        // body it is then turned away by decode, which wants a structured value.
        return nlohmann::json(nullptr);
    }
    default:
        // Types not listed, a QByteArray or QDateTime for instance, are refused rather than turned
        // into text.
        return std::nullopt;
    }
}

// A JSON text cannot carry a number that is not finite. Walked with a list rather than by
// recursion, since a body may nest as deep as its sender likes.
bool allFinite(const nlohmann::json& body) {
    // Holds pointers into body, which stay valid because body is not changed during the walk. The
    // visiting order has no bearing on the answer.
    std::vector<const nlohmann::json*> pending{&body};
    while (!pending.empty()) {
        const nlohmann::json& value = *pending.back();
        pending.pop_back();
        // Binary values exist in the library's type but not in JSON text, so they fail together
        // with infinities and NaN.
        if (value.is_binary() || (value.is_number_float() && !std::isfinite(value.get<double>()))) {
            return false;
        }
        if (value.is_structured()) {
            for (const auto& member : value) {
                pending.push_back(&member);
            }
        }
    }
    return true;
}

} // namespace

MachineEvent MachineEvent::makeKnob(bool down) {
    MachineEvent event = make(Kind::knob);
    event.down = down;
    return event;
}

MachineEvent MachineEvent::makeWebglError(QString message) {
    MachineEvent event = make(Kind::webglError);
    event.message = std::move(message);
    return event;
}

MachineEvent MachineEvent::makeProbe(std::int64_t id, double receivedAt, double paintedAt) {
    MachineEvent event = make(Kind::probe);
    event.id = id;
    event.receivedAt = receivedAt;
    event.paintedAt = paintedAt;
    return event;
}

MachineEvent MachineEvent::makeKeyArea(Rect area) {
    MachineEvent event = make(Kind::keyArea);
    event.keyArea = area;
    return event;
}

Decoded<MachineEvent> MachineEvent::decode(const nlohmann::json& body) {
    // An array passes this test and is left to the reader's object check below, which gives its
    // own message. Numbers are checked over the whole body, so a bad one under an unused key fails
    // the event too.
    if (!body.is_structured() || !allFinite(body)) {
        return std::unexpected(
            DecodeError{"", "The message is not a JSON object or array of JSON values."});
    }
    const JsonReader json(body);
    const auto object = json.object();
    if (!object) {
        return std::unexpected(object.error());
    }
    const auto type = json.string("type");
    if (!type) {
        return std::unexpected(type.error());
    }
    if (*type == u"ready") {
        return makeReady();
    }
    if (*type == u"contextLost") {
        return makeContextLost();
    }
    if (*type == u"contextRestored") {
        return makeContextRestored();
    }
    if (*type == u"knob") {
        const auto down = json.boolean("down");
        if (!down) {
            return std::unexpected(down.error());
        }
        return makeKnob(*down);
    }
    if (*type == u"webglError") {
        auto message = json.string("message");
        if (!message) {
            return std::unexpected(message.error());
        }
        return makeWebglError(*std::move(message));
    }
    if (*type == u"probe") {
        // Keys are read in the order id, receivedAt, paintedAt, and the first failure is the one
        // reported.
        const auto id = json.integer("id");
        if (!id) {
            return std::unexpected(id.error());
        }
        const auto receivedAt = json.number("receivedAt");
        if (!receivedAt) {
            return std::unexpected(receivedAt.error());
        }
        const auto paintedAt = json.number("paintedAt");
        if (!paintedAt) {
            return std::unexpected(paintedAt.error());
        }
        return makeProbe(*id, *receivedAt, *paintedAt);
    }
    if (*type == u"keyArea") {
        double values[4] = {};
        // The page's short names "w" and "h" fill width and height. The order must match the
        // fields of Rect, which is built from values by position below.
        const char* keys[4] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i) {
            const auto value = json.number(keys[i]);
            if (!value) {
                return std::unexpected(value.error());
            }
            values[i] = *value;
        }
        const Rect area{values[0], values[1], values[2], values[3]};
        const bool finite = std::isfinite(area.x) && std::isfinite(area.y) &&
                            std::isfinite(area.width) && std::isfinite(area.height);
        // Zero sizes are accepted, as is a negative x or y. With x 1, y 2.5, w -5 and h 3 the
        // error reads "bad key area [1.0, 2.5, -5.0, 3.0]".
        if (!finite || area.width < 0 || area.height < 0) {
            return std::unexpected(DecodeError{"", "bad key area " + keyAreaText(area)});
        }
        return makeKeyArea(area);
    }
    return std::unexpected(DecodeError{"", "unknown event " + type->toStdString()});
}

// Conversion failure gets the same message as the structure check in the other overload, so a
// caller cannot tell the two apart.
Decoded<MachineEvent> MachineEvent::decode(const QVariant& body) {
    std::optional<nlohmann::json> json = jsonOf(body);
    if (!json) {
        return std::unexpected(
            DecodeError{"", "The message is not a JSON object or array of JSON values."});
    }
    return decode(*json);
}

} // namespace kestrune
