/*
 * Checks the plan of key events that KeyEventPlan makes from a TypedPost, which is either text to
 * type or a number of backspaces. Most tests pass the plan through the keys helper, which verifies
 * the down and up pairing and folds each pair into one Key, so that expectations can list keys
 * instead of single events.
 */
#include "MorseCore/KeyEventPlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

struct Key {
    std::uint16_t code;
    QString text;
    friend bool operator==(const Key&, const Key&) = default;
};

// The keys of a plan, checking that each is a down followed by its up.
std::vector<Key> keys(const std::vector<KeyEvent>& events) {
    std::vector<Key> result;
    // These are EXPECT checks because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a vector. With an odd count the loop bound leaves out the
    // unpaired last event instead of reading past the end.
    EXPECT_EQ(events.size() % 2, 0U);
    for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
        EXPECT_TRUE(events[i].down);
        EXPECT_FALSE(events[i + 1].down);
        EXPECT_EQ(events[i].keyCode, events[i + 1].keyCode);
        EXPECT_EQ(events[i].text, events[i + 1].text);
        result.push_back({events[i].keyCode, events[i].text});
    }
    return result;
}

TEST(KeyEventPlan, OneLetterIsOneKeyWithItsText) {
    EXPECT_EQ(KeyEventPlan::events(TypedPost::makeText("A")),
              (std::vector<KeyEvent>{{0, true, "A"}, {0, false, "A"}}));
}

TEST(KeyEventPlan, TextGoesInKeysOfAtMostTwentyUnits) {
    const QString letters(25, QChar('E'));
    EXPECT_EQ(keys(KeyEventPlan::events(TypedPost::makeText(letters))),
              (std::vector<Key>{{0, QString(20, QChar('E'))}, {0, QString(5, QChar('E'))}}));
}

TEST(KeyEventPlan, LineBreaksAreReturn) {
    // Return is code 36 with empty text, and text keys use code 0. A CR LF pair gives one Return,
    // not two.
    EXPECT_EQ(keys(KeyEventPlan::events(TypedPost::makeText("AB\nC"))),
              (std::vector<Key>{{0, "AB"}, {36, {}}, {0, "C"}}));
    EXPECT_EQ(keys(KeyEventPlan::events(TypedPost::makeText("AB\r\n"))),
              (std::vector<Key>{{0, "AB"}, {36, {}}}));
    EXPECT_EQ(keys(KeyEventPlan::events(TypedPost::makeText(QString::fromUtf8("A\u2029")))),
              (std::vector<Key>{{0, "A"}, {36, {}}}));
}

TEST(KeyEventPlan, ACharacterIsNeverSplitAcrossKeys) {
    // The emoji takes two UTF-16 units, so 19 + 2 = 21 would exceed the limit of 20. The first key
    // stops at 19 and the whole pair moves to the second.
    const QString text = QString(19, QChar('E')) + QString::fromUtf8("\U0001F600");
    EXPECT_EQ(
        keys(KeyEventPlan::events(TypedPost::makeText(text))),
        (std::vector<Key>{{0, QString(19, QChar('E'))}, {0, QString::fromUtf8("\U0001F600")}}));
}

TEST(KeyEventPlan, AClusterLongerThanAKeyGoesScalarByScalar) {
    // One grapheme cluster of 21 units: a letter and twenty combining marks.
    QString cluster = "e";
    for (int i = 0; i < 20; ++i) {
        cluster += QChar(0x0301);
    }
    const auto planned = keys(KeyEventPlan::events(TypedPost::makeText(cluster)));
    ASSERT_EQ(planned.size(), 2U);
    // The first key is filled to 20 units and the last mark goes alone in the second. Joining both
    // texts shows that nothing was lost or reordered.
    EXPECT_EQ(planned[0].text.size(), 20);
    EXPECT_EQ(planned[0].text + planned[1].text, cluster);
}

TEST(KeyEventPlan, BackspacesAreDeleteKeys) {
    EXPECT_EQ(keys(KeyEventPlan::events(TypedPost::makeBackspaces(3))),
              (std::vector<Key>{{51, {}}, {51, {}}, {51, {}}}));
    EXPECT_TRUE(KeyEventPlan::events(TypedPost::makeBackspaces(0)).empty());
    EXPECT_TRUE(KeyEventPlan::events(TypedPost::makeBackspaces(-2)).empty());
}

} // namespace
} // namespace kestrune
