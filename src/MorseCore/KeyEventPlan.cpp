/*
 * Turns a post into pairs of key-down and key-up events. Text is walked grapheme by grapheme and
 * gathered in a buffer, which goes out as one key when the next piece would overfill it, before a
 * line break and at the end.
 */
#include "MorseCore/KeyEventPlan.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace kestrune {

namespace {

void appendKey(std::vector<KeyEvent>& events, std::uint16_t keyCode, const QString& text) {
    events.push_back(KeyEvent{keyCode, true, text});
    events.push_back(KeyEvent{keyCode, false, text});
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// Nothing is flushed on destruction, so the user must call flush() last or lose the buffered text.
class TextKeys {
public:
    explicit TextKeys(std::vector<KeyEvent>& events)
        : m_events(events) {}

    void flush() {
        if (!m_buffer.isEmpty()) {
            appendKey(m_events, KeyEventPlan::textKey, m_buffer);
            m_buffer.clear();
        }
    }
    void add(QStringView piece) {
        // With 18 units buffered, a piece of 3 would make 21, so the 18 go out first and the piece
        // starts a new key.
        if (!m_buffer.isEmpty() && m_buffer.size() + piece.size() > KeyEventPlan::maxUnits) {
            flush();
        }
        m_buffer.append(piece);
    }

private:
    std::vector<KeyEvent>& m_events;
    QString m_buffer;
};

void textEvents(const QString& text, std::vector<KeyEvent>& events) {
    TextKeys keys(events);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary; taking the rest of the text then
        // keeps the loop moving forward.
        if (end <= start) {
            end = text.size();
        }
        const QStringView cluster = QStringView(text).mid(start, end - start);
        const char32_t first = cluster.toUcs4().value(0);
        // Carriage return and line feed together form one grapheme, so testing the first scalar
        // gives a single Return for the pair.
        if (isLineBreak(first)) {
            // Buffered text must go out before the Return, or the two would change order.
            keys.flush();
            appendKey(events, KeyEventPlan::returnKey, {});
        } else if (cluster.size() <= KeyEventPlan::maxUnits) {
            keys.add(cluster);
        } else {
            // A cluster too long for one key goes scalar by scalar.
            qsizetype at = 0;
            while (at < cluster.size()) {
                // A surrogate pair advances by two units so that it is never split between keys.
                const qsizetype units =
                    cluster[at].isHighSurrogate() && at + 1 < cluster.size() ? 2 : 1;
                keys.add(cluster.mid(at, units));
                at += units;
            }
        }
        start = end;
    }
    keys.flush();
}

} // namespace

std::vector<KeyEvent> KeyEventPlan::events(const TypedPost& post) {
    std::vector<KeyEvent> events;
    if (post.kind == TypedPost::Kind::backspaces) {
        // A count of zero or below gives no events.
        for (int i = 0; i < post.count; ++i) {
            appendKey(events, deleteKey, {});
        }
        return events;
    }
    textEvents(post.text, events);
    return events;
}

} // namespace kestrune
