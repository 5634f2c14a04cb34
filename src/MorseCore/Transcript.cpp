/*
 * Keeps a list of keyed letters and spaces together with the joined text of that list. Appending
 * extends both in place, while clearing and erasing cut the list and then build the text again
 * from what is left. Each change must leave the two in step and raise the version.
 */
#include "MorseCore/Transcript.h"

#include "MorseCore/MorseWords.h"

namespace kestrune {

void Transcript::appendLetter(QString text, MorseCode code) {
    // Copies the text before the next line moves it away.
    m_text += text;
    m_entries.push_back(Entry::makeLetter(std::move(text), std::move(code)));
    ++m_version;
}

void Transcript::appendSpace() {
    if (m_entries.empty() || m_entries.back().kind != Entry::Kind::letter) {
        return;
    }
    m_entries.push_back(Entry::makeSpace());
    m_text += u' ';
    ++m_version;
}

void Transcript::clear() {
    m_entries.clear();
    rebuild();
}

void Transcript::deleteLastLetter() {
    // "AB " becomes "A": the spaces must go first, or the pop would take a space.
    dropTrailingSpaces();
    if (!m_entries.empty()) {
        m_entries.pop_back();
    }
    rebuild();
}

void Transcript::eraseLastWord() {
    dropTrailingSpaces();
    // Stops at the space before the word, so "AB CD " becomes "AB ".
    while (!m_entries.empty() && m_entries.back().kind == Entry::Kind::letter) {
        m_entries.pop_back();
    }
    rebuild();
}

QString Transcript::morse() const {
    MorseWords morse;
    for (const Entry& entry : m_entries) {
        if (entry.kind == Entry::Kind::space) {
            morse.breakWord();
        } else {
            morse.add(entry.code);
        }
    }
    return morse.text();
}

void Transcript::dropTrailingSpaces() {
    while (!m_entries.empty() && m_entries.back().kind == Entry::Kind::space) {
        m_entries.pop_back();
    }
}

void Transcript::rebuild() {
    ++m_rebuilds;
    QString text;
    for (const Entry& entry : m_entries) {
        if (entry.kind == Entry::Kind::letter) {
            text += entry.text;
        } else {
            text += u' ';
        }
    }
    m_text = std::move(text);
    ++m_version;
}

} // namespace kestrune
