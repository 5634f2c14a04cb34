#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/StraightKeyDecoder.h"

#include <QString>

#include <utility>

namespace kestrune {

// One output of the instrument model, performed in list order on the sound, the machine page
// and the letter stream. Feed positions (`cm`, `atCm`) are centimetres of paper fed since the
// paper tape was created.
struct InstrumentOutput {
    enum class Kind {
        tone,        // start or stop the side tone at `at`
        lever,       // move the drawn key lever
        markStart,   // a mark begins on the paper at `cm`
        markEnd,     // the open mark ends at `cm`
        glyph,       // print `text` centred at `atCm`
        feed,        // the paper is fed to `cm` and now moves at `rate` cm per second
        motor,       // the paper motor starts or stops
        current,     // the code of the letter being keyed now; empty when none
        timedLetter, // a hand-keyed or calibration letter has closed
        calibrated,  // a calibration run finished with this dit length
        wordGap,     // a word gap was keyed or played
        erase,       // the error prosign was keyed: the listener erases
    };

    InstrumentOutput() = default;

    Kind kind = Kind::wordGap;
    bool on = false;    // tone, motor
    double at = 0;      // tone
    bool down = false;  // lever
    double cm = 0;      // markStart, markEnd, feed
    QString text;       // glyph
    double atCm = 0;    // glyph
    double rate = 0;    // feed
    MorseCode code;     // current
    TimedLetter letter; // timedLetter
    double unit = 0;    // calibrated, in seconds

    static InstrumentOutput makeTone(bool on, double at) {
        InstrumentOutput output(Kind::tone);
        output.on = on;
        output.at = at;
        return output;
    }
    static InstrumentOutput makeLever(bool down) {
        InstrumentOutput output(Kind::lever);
        output.down = down;
        return output;
    }
    static InstrumentOutput makeMarkStart(double cm) {
        InstrumentOutput output(Kind::markStart);
        output.cm = cm;
        return output;
    }
    static InstrumentOutput makeMarkEnd(double cm) {
        InstrumentOutput output(Kind::markEnd);
        output.cm = cm;
        return output;
    }
    static InstrumentOutput makeGlyph(QString text, double atCm) {
        InstrumentOutput output(Kind::glyph);
        output.text = std::move(text);
        output.atCm = atCm;
        return output;
    }
    static InstrumentOutput makeFeed(double cm, double rate) {
        InstrumentOutput output(Kind::feed);
        output.cm = cm;
        output.rate = rate;
        return output;
    }
    static InstrumentOutput makeMotor(bool on) {
        InstrumentOutput output(Kind::motor);
        output.on = on;
        return output;
    }
    static InstrumentOutput makeCurrent(MorseCode code) {
        InstrumentOutput output(Kind::current);
        output.code = std::move(code);
        return output;
    }
    static InstrumentOutput makeTimedLetter(TimedLetter letter) {
        InstrumentOutput output(Kind::timedLetter);
        output.letter = std::move(letter);
        return output;
    }
    static InstrumentOutput makeCalibrated(double unit) {
        InstrumentOutput output(Kind::calibrated);
        output.unit = unit;
        return output;
    }
    static InstrumentOutput makeWordGap() { return InstrumentOutput(Kind::wordGap); }
    static InstrumentOutput makeErase() { return InstrumentOutput(Kind::erase); }

    friend bool operator==(const InstrumentOutput&, const InstrumentOutput&) = default;

private:
    explicit InstrumentOutput(Kind kind)
        : kind(kind) {}
};

} // namespace kestrune
