/*
 * Turns each event into at most one post and changes the ledger to match it. Casing and erasing
 * are then worked out from the ledger alone, so a post that isn't carried out would put later ones
 * wrong.
 */
#include "MorseCore/TypingPlan.h"

#include <QTextBoundaryFinder>

namespace kestrune {

namespace {

bool startsSentence(const QString& ledger) {
    // The space is part of the match: a letter straight after "." is still lower-cased.
    return ledger.isEmpty() || ledger.endsWith(u". ") || ledger.endsWith(u"? ") ||
           ledger.endsWith(u"! ");
}

} // namespace

std::vector<TypedPost> TypingPlan::posts(const TextEvent& event) {
    switch (event.kind) {
    case TextEvent::Kind::letter:
        return letterPosts(event);
    case TextEvent::Kind::wordGap:
        if (m_ledger.isEmpty() || m_ledger.endsWith(u' ')) {
            return {};
        }
        m_ledger.append(u' ');
        return {TypedPost::makeText(QStringLiteral(" "))};
    case TextEvent::Kind::erase:
        return erasePosts();
    }
    return {};
}

std::vector<TypedPost> TypingPlan::letterPosts(const TextEvent& event) {
    if (!event.glyph || event.glyph->isProsign() || event.text == u"+" || event.text == u"=") {
        return {};
    }
    const QString cased = startsSentence(m_ledger) ? event.text.toUpper() : event.text.toLower();
    m_ledger.append(cased);
    return {TypedPost::makeText(cased)};
}

std::vector<TypedPost> TypingPlan::erasePosts() {
    // Walks back one user-perceived character at a time: that is what one delete key removes.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_ledger);
    finder.toEnd();
    qsizetype end = m_ledger.size();
    int count = 0;
    bool inWord = false;
    while (end > 0) {
        const qsizetype start = finder.toPreviousBoundary();
        if (start < 0) {
            break;
        }
        // Trailing spaces are counted until the first other character; the next space ends the
        // walk. "Hi yo " gives 3 backspaces and leaves "Hi ".
        const bool space = QStringView(m_ledger).sliced(start, end - start) == u" ";
        if (space && inWord) {
            break;
        }
        inWord = inWord || !space;
        ++count;
        end = start;
    }
    if (count == 0) {
        return {};
    }
    // Cuts at the boundary where the walk stopped, so the ledger loses just the characters that
    // were counted.
    m_ledger.truncate(end);
    return {TypedPost::makeBackspaces(count)};
}

} // namespace kestrune
