// One message body from the machine page, both as JSON and as the web channel hands it over.

#include "FuzzSupport.h"

#include "MorseMachine/MachineEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace kestrune;

namespace {

// Parses the same bytes with two JSON libraries and decodes a machine event from each form, then
// checks the numbers of key area and probe events. A body that does not decode passes, since
// refusing it is a valid answer.
void checkEvent(const Decoded<MachineEvent>& event) {
    if (!event) {
        return;
    }
    if (event->kind == MachineEvent::Kind::keyArea) {
        const MachineEvent::Rect& area = event->keyArea;
        fuzz::require(std::isfinite(area.x) && std::isfinite(area.y) && std::isfinite(area.width) &&
                          std::isfinite(area.height),
                      "a key area is finite");
        fuzz::require(area.width >= 0 && area.height >= 0, "a key area has no negative size");
    }
    if (event->kind == MachineEvent::Kind::probe) {
        fuzz::require(std::isfinite(event->receivedAt) && std::isfinite(event->paintedAt),
                      "a probe's times are finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    // The last argument turns exceptions off, so malformed input comes back as a discarded value.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_discarded()) {
        checkEvent(MachineEvent::decode(json));
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isNull()) {
        checkEvent(MachineEvent::decode(document.toVariant()));
        // toVariant above unpacks the document into plain maps and lists, while this variant holds
        // the QJsonObject or QJsonArray itself, so decode meets both shapes.
        checkEvent(MachineEvent::decode(document.isObject() ? QVariant(document.object())
                                                            : QVariant(document.array())));
    }
    return 0;
}
