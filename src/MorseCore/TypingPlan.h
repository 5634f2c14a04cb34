#pragma once

#include "MorseCore/TextEvent.h"

#include <QString>

#include <utility>
#include <vector>

namespace kestrune {

// One action for the front application: type a string, or press the delete key `count` times.
struct TypedPost {
    enum class Kind { text, backspaces };

    Kind kind = Kind::text;
    QString text;  // text
    int count = 0; // backspaces

    static TypedPost makeText(QString text) { return {Kind::text, std::move(text), 0}; }
    static TypedPost makeBackspaces(int count) { return {Kind::backspaces, {}, count}; }

    friend bool operator==(const TypedPost&, const TypedPost&) = default;
};

// Turns text events into keystrokes for another application, keeping a ledger of what it has
// typed so that sentence case and erasing work without reading that application's text.
// Main thread.
class TypingPlan {
public:
    // What has been typed since the run began, as far as this plan knows it.
    const QString& ledger() const { return m_ledger; }

    // Letters are sentence-cased (upper-case at the start and after ". ", "? " or "! ");
    // prosigns, "+" and "=" type nothing. A word gap types one space unless one is there.
    // An erase takes back the trailing spaces and the word before them.
    std::vector<TypedPost> posts(const TextEvent& event);

    // The caret moved, the focus changed or the run ended: what was typed can't be relied on.
    void breakRun() { m_ledger.clear(); }

private:
    std::vector<TypedPost> letterPosts(const TextEvent& event);
    std::vector<TypedPost> erasePosts();

    QString m_ledger;
};

} // namespace kestrune
