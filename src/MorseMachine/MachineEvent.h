#pragma once

#include "MorseCore/JsonReader.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace kestrune {

// One event from the machine page. Build events with the make functions: fields a kind does not
// use keep their defaults, so equality over all fields is equality over kind and payload.
struct MachineEvent {
    enum class Kind {
        knob,            // the user pressed (`down`) or released the drawn key with the mouse
        webglError,      // the page cannot draw the machine: `message`
        probe,           // answer to a probed press: `id`, `receivedAt`, `paintedAt`
        keyArea,         // where the drawn key lies in the view, in the view's own points
        ready,           // the page has loaded and accepts commands
        contextLost,     // the page lost its drawing context
        contextRestored, // the page got its drawing context back
    };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    Kind kind = Kind::ready;
    bool down = false;     // knob
    QString message;       // webglError
    std::int64_t id = 0;   // probe
    double receivedAt = 0; // probe
    double paintedAt = 0;  // probe
    Rect keyArea;          // keyArea

    static MachineEvent makeKnob(bool down);
    static MachineEvent makeWebglError(QString message);
    static MachineEvent makeProbe(std::int64_t id, double receivedAt, double paintedAt);
    static MachineEvent makeKeyArea(Rect area);
    static MachineEvent makeReady() { return make(Kind::ready); }
    static MachineEvent makeContextLost() { return make(Kind::contextLost); }
    static MachineEvent makeContextRestored() { return make(Kind::contextRestored); }

    // Decodes one message body from the page. The body must be a JSON object (an array or any
    // other top-level value has no "type"); keys an event does not use are ignored. Fails with
    // "unknown event <type>" for a type the page contract does not name, with "bad key area
    // [x, y, w, h]" for a key area that is not finite or has a negative size, and with the
    // reader's message for a missing or mistyped key. Never throws.
    static Decoded<MachineEvent> decode(const nlohmann::json& body);

    // The same for a body as the web channel hands it over: maps, lists, strings, numbers,
    // Booleans and null (or the Qt JSON classes). A body holding anything else, or a number that
    // is not finite, cannot be written as JSON and is no event.
    static Decoded<MachineEvent> decode(const QVariant& body);

    friend bool operator==(const MachineEvent&, const MachineEvent&) = default;

private:
    static MachineEvent make(Kind kind) {
        MachineEvent event;
        event.kind = kind;
        return event;
    }
};

} // namespace kestrune
