#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrune {

// The running text of what was keyed by hand: closed letters and word spaces, with the code
// each letter was keyed as. A plain value; one thread at a time.
class Transcript {
public:
    struct Entry {
        enum class Kind { letter, space };

        Kind kind = Kind::space;
        QString text;   // letter: what was printed for it
        MorseCode code; // letter: what was keyed

        static Entry makeLetter(QString text, MorseCode code) {
            return {Kind::letter, std::move(text), std::move(code)};
        }
        static Entry makeSpace() { return {}; }

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    const std::vector<Entry>& entries() const { return m_entries; }
    // Always the entries joined: each letter's text, each space as " ".
    const QString& text() const { return m_text; }
    // Grows by one with every change of the text.
    std::int64_t version() const { return m_version; }
    // Grows by one with every rebuild of the text from the entries.
    std::int64_t rebuilds() const { return m_rebuilds; }

    void appendLetter(QString text, MorseCode code);
    // Only after a letter: a word gap after a space or on an empty transcript adds nothing.
    void appendSpace();
    void clear();
    // Removes the last letter and the word spaces after it.
    void deleteLastLetter();
    // Removes the last word and the word spaces after it; the space before the word stays.
    void eraseLastWord();

    // Letters as "." and "-" joined by " ", words joined by " / ".
    QString morse() const;

    friend bool operator==(const Transcript&, const Transcript&) = default;

private:
    void dropTrailingSpaces();
    void rebuild();

    std::vector<Entry> m_entries;
    QString m_text;
    std::int64_t m_version = 0;
    std::int64_t m_rebuilds = 0;
};

} // namespace kestrune
