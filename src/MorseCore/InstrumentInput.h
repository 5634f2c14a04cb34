#pragma once

#include <QString>

#include <utility>

namespace kestrune {

// One input of the instrument model. Every time is in seconds on the clock of the model's owner
// (the uptime in the application, the tape's own time in offline renderings).
struct InstrumentInput {
    enum class Kind {
        keyDown,      // the straight key went down
        keyUp,        // the straight key went up
        paddles,      // the current state of both paddles
        tick,         // time has passed: lets the keyer, decoder, motor and feed advance
        machineDown,  // a mark of a playback begins
        machineUp,    // the playback mark ends
        printText,    // print the letter of the playback marks just keyed
        printWordGap, // a word gap of a playback
    };

    Kind kind = Kind::tick;
    double at = 0;
    bool dit = false;   // paddles
    bool dah = false;   // paddles
    QString text;       // printText
    bool shown = false; // printText: false holds the letter back unprinted (ear-only practice)

    static InstrumentInput makeKeyDown(double at) { return make(Kind::keyDown, at); }
    static InstrumentInput makeKeyUp(double at) { return make(Kind::keyUp, at); }
    static InstrumentInput makePaddles(bool dit, bool dah, double at) {
        return {Kind::paddles, at, dit, dah, {}, false};
    }
    static InstrumentInput makeTick(double at) { return make(Kind::tick, at); }
    static InstrumentInput makeMachineDown(double at) { return make(Kind::machineDown, at); }
    static InstrumentInput makeMachineUp(double at) { return make(Kind::machineUp, at); }
    static InstrumentInput makePrintText(QString text, double at, bool shown) {
        return {Kind::printText, at, false, false, std::move(text), shown};
    }
    static InstrumentInput makePrintWordGap(double at) { return make(Kind::printWordGap, at); }

    friend bool operator==(const InstrumentInput&, const InstrumentInput&) = default;

private:
    static InstrumentInput make(Kind kind, double at) {
        return {kind, at, false, false, {}, false};
    }
};

// One step of a playback: the input to hand to the model at `at`, seconds on the script's clock.
struct PlaybackEvent {
    double at = 0;
    InstrumentInput input;

    friend bool operator==(const PlaybackEvent&, const PlaybackEvent&) = default;
};

} // namespace kestrune
