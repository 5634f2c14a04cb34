#pragma once

#include "MorseApp/Transcribe/TranscriptPieces.h"

#include "MorseCore/TextMorse.h"
#include "MorseCore/TranscribeDirection.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// The Morse of one typed message.
struct MessageMorse {
    // As typed.
    QString text;
    TranscriptPieces pieces;
    // The characters without a code, each once, in order of first appearance.
    QStringList uncoded;
    bool hasMorse = false;
    // "." and "-", letters split by " ", words by " / ", "?" for a character without a code.
    QString ascii;

    // The whole result of a message, read in one pass. Its pieces are codes in middle dots and
    // en dashes, " " between a word's pieces and " / " between words, "?" for a character
    // without a code.
    static MessageMorse of(const QString& text);
};

// What the Transcribe place shows. A plain value the controller publishes.
struct TranscribeModel {
    // The Morse field's text as typed or pasted, and the pieces of its last parse.
    QString morse;
    TranscriptPieces transcript;
    // A playback started here is under way.
    bool playing = false;
    // "Saved" for a moment after a save.
    bool saved = false;
    TranscribeDirection direction = TranscribeDirection::morseToText;
    MessageMorse message = MessageMorse::of(QString());

    // Every piece is a separator (or there is none).
    bool isEmpty() const;
    // The transcript's texts joined.
    QString text() const;

    // The pieces follow from the two strings: comparing their number is enough.
    friend bool operator==(const TranscribeModel& a, const TranscribeModel& b) {
        return a.morse == b.morse && a.playing == b.playing && a.saved == b.saved &&
               a.direction == b.direction && a.message.text == b.message.text &&
               a.transcript.size() == b.transcript.size();
    }
};

} // namespace kestrune
