/*
 * Checks, without a bus, how session replies become plain values. The lock hint takes two steps,
 * propertyValue to unwrap the reply and lockedHint to read it, while the screen saver reply is
 * read directly. An empty reply counts as not locked and not active. Caret and selection offsets
 * arrive counted in characters and leave as UTF-16 positions that fit the text.
 */
#include "MorseApp/TypeAnywhere/Linux/SessionReplies.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

#include <climits>

namespace kestrune {
namespace {

// A D-Bus property arrives boxed in a variant, so the test replies need this extra layer.
QVariant wrapped(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

TEST(SessionReplies, ReadsTheLockAndTheScreenSaverOnlyWhenTheySaySo) {
    EXPECT_TRUE(SessionReplies::lockedHint(SessionReplies::propertyValue({wrapped(true)})));
    EXPECT_FALSE(SessionReplies::lockedHint(SessionReplies::propertyValue({wrapped(false)})));
    EXPECT_FALSE(SessionReplies::lockedHint(SessionReplies::propertyValue({})));
    // A bare value where a variant belongs holds nothing.
    EXPECT_FALSE(SessionReplies::lockedHint(SessionReplies::propertyValue({QVariant(true)})));
    EXPECT_TRUE(SessionReplies::screenSaverActive({QVariant(true)}));
    EXPECT_FALSE(SessionReplies::screenSaverActive({QVariant(false)}));
    EXPECT_FALSE(SessionReplies::screenSaverActive({}));
}

TEST(SessionReplies, PutsTheCaretAndSelectionInTheTextWhateverTheOffsets) {
    // "a😀b": the emoji is one character over the bus and two UTF-16 units here.
    const QString text = QStringLiteral("a\U0001F600b");
    struct Case {
        const char* name;
        int caret;
        // Start and end in characters, whereas the expected range is a start and a length in
        // UTF-16 units: 1 to 2 covers the emoji and becomes start 1, length 2.
        std::optional<std::pair<int, int>> selected;
        CaretSelection expected;
    };
    const std::vector<Case> cases = {
        {"caret after the emoji", 2, std::nullopt, CaretSelection::makeRange(3, 0)},
        {"caret at the end", 3, std::nullopt, CaretSelection::makeRange(4, 0)},
        {"caret past the end", 99, std::nullopt, CaretSelection::makeRange(4, 0)},
        {"no caret", -1, std::nullopt, CaretSelection::makeRange(0, 0)},
        {"the emoji selected", 0, std::pair(1, 2), CaretSelection::makeRange(1, 2)},
        {"a selection past the end", 0, std::pair(2, INT_MAX), CaretSelection::makeRange(3, 1)},
        {"an empty selection keeps the caret", 1, std::pair(2, 2), CaretSelection::makeRange(1, 0)},
        {"a reversed selection keeps the caret", 1, std::pair(3, 0),
         CaretSelection::makeRange(1, 0)},
        {"a selection from before the start", 0, std::pair(INT_MIN, 1),
         CaretSelection::makeRange(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Caret 2 passes one unit for the letter and two for the emoji, giving 3; 99 stops at 4
        // and -1 at 0. A selection that is not empty wins over the caret.
        EXPECT_EQ(SessionReplies::caretSelection(text, c.caret, c.selected), c.expected);
    }
}

} // namespace
} // namespace kestrune
