#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/RandomDraws.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace kestrune {

using GlyphSet = std::unordered_set<MorseGlyph>;

// One chapter of the course: the glyphs it introduces and its practice words.
struct Chapter {
    int number = 0;
    std::vector<MorseGlyph> newGlyphs; // in teaching order
    QStringList words;                 // upper case, in listed order

    int id() const { return number; }

    friend bool operator==(const Chapter&, const Chapter&) = default;
};

// The fixed syllabus: chapters in course order and the practice sentences. An immutable value;
// the standard course is built once, thread-safely, and may be read from any thread.
struct Course {
    std::vector<Chapter> chapters;
    QStringList sentences;

    // The 20 chapters and 40 sentences every learner follows.
    static const Course& standard();

    // The new glyphs of every chapter numbered at most `chapter`, in ascending number (equal
    // numbers in course order), each chapter's glyphs in its own order.
    std::vector<MorseGlyph> known(int chapter) const;

    // The number of the first chapter, in course order, that introduces the glyph.
    std::optional<int> chapter(const MorseGlyph& glyph) const;

    // Consistency messages, in check order; empty for a sound course.
    QStringList problems() const;

    // The glyphs of a text as the encoder reads it (upper-cased, bracketed prosigns and signs),
    // blanks skipped; none when any character has no code.
    static std::optional<std::vector<MorseGlyph>> glyphs(QStringView text);

    // True when every glyph of the text is known; a text without glyphs is sendable.
    static bool canSend(QStringView text, const GlyphSet& known);

    // "SK", "HH", "AR" for +, "BT" for =, else the character.
    static QString label(const MorseGlyph& glyph);

    // The names of the four special glyphs; none for the others.
    static std::optional<QString> name(const MorseGlyph& glyph);

    // One or two letters, a digit, one to three letters, all known; none with fewer than two
    // known letters or no known digit. Draws, in order: the digit, the prefix length, the prefix
    // letters, the suffix length, the suffix letters.
    template <typename Generator>
    static std::optional<QString> callsign(const GlyphSet& known, Generator& random);

private:
    // Builds a chapter from keys separated by blanks; keys that name no glyph are left out.
    static Chapter chapter(int number, QStringView keys, QStringList words);

    struct CallsignAlphabet {
        std::vector<QString> letters;
        std::vector<QString> digits;
    };
    static CallsignAlphabet callsignAlphabet(const GlyphSet& known);
};

template <typename Generator>
std::optional<QString> Course::callsign(const GlyphSet& known, Generator& random) {
    const CallsignAlphabet alphabet = callsignAlphabet(known);
    if (alphabet.letters.size() < 2 || alphabet.digits.empty()) {
        return std::nullopt;
    }
    const QString& digit = randomElement(random, alphabet.digits);
    QString sign;
    const auto prefixLength = randomIn(random, 1, 2);
    for (std::int64_t index = 0; index < prefixLength; ++index) {
        sign += randomElement(random, alphabet.letters);
    }
    sign += digit;
    const auto suffixLength = randomIn(random, 1, 3);
    for (std::int64_t index = 0; index < suffixLength; ++index) {
        sign += randomElement(random, alphabet.letters);
    }
    return sign;
}

} // namespace kestrune
