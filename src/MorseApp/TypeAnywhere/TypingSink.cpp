/*
 * Gathers the text of a run in memory, applying backspaces to it, and hands it over when the run
 * ends. Posting cannot fail here, so every post is counted.
 */
#include "MorseApp/TypeAnywhere/TypingSink.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace kestrune {

ClipboardSink::ClipboardSink(std::function<void(const QString&)> setClipboard)
    : m_setClipboard(std::move(setClipboard)) {}

int ClipboardSink::post(const std::vector<TypedPost>& posts) {
    for (const TypedPost& post : posts) {
        if (post.kind == TypedPost::Kind::text) {
            m_text += post.text;
            continue;
        }
        // Characters, not UTF-16 units: a backspace takes a whole grapheme cluster.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
        // The finder walks its own copy, so cutting the tail of m_text leaves the earlier
        // boundaries valid. Past the start it answers -1, which ends the loop.
        finder.toEnd();
        for (int i = 0; i < std::max(post.count, 0); ++i) {
            const qsizetype start = finder.toPreviousBoundary();
            if (start < 0) {
                break;
            }
            m_text.truncate(start);
        }
    }
    return static_cast<int>(posts.size());
}

void ClipboardSink::endRun(RunEnd end) {
    // After a command chord the text stays, and later posts add to it.
    if (end == RunEnd::commandChord || m_text.isEmpty()) {
        return;
    }
    if (m_setClipboard) {
        m_setClipboard(m_text);
    }
    m_text.clear();
}

} // namespace kestrune
