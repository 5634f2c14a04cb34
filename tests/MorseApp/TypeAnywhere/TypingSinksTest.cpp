/*
 * Checks how typed posts end up in three sinks: one posts key events, one drops them and one
 * collects text for a clipboard callback. Their post() answers how many posts were done, so a
 * short count tells where a run stopped. The poster's tests share a ledger and a fake key posting,
 * which show what was recorded beside what was posted.
 */
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"

#include "AnywhereFakes.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct PosterFixture : testing::Test {
    test::FakeClock time{50};
    std::shared_ptr<test::FakeKeyPosting> posting = std::make_shared<test::FakeKeyPosting>();
    std::shared_ptr<PostLedger> ledger = std::make_shared<PostLedger>();
    bool secure = false;
    // Declared last because it is built from the members above; the lambda reads secure when
    // called, so a test may set it later.
    KeyEventPoster poster{posting, ledger, [this] { return secure; }, time.clock()};
};

TEST_F(PosterFixture, PostsEveryKeyAfterRecordingIt) {
    // Either post makes a key down and a key up, hence four events and four ledger entries.
    EXPECT_EQ(poster.post({TypedPost::makeText("Hi"), TypedPost::makeBackspaces(1)}), 2);
    EXPECT_EQ(posting->posted,
              (std::vector<KeyEvent>{
                  {0, true, "Hi"}, {0, false, "Hi"}, {51, true, {}}, {51, false, {}}}));
    EXPECT_EQ(ledger->size(), 4U);
    EXPECT_TRUE(ledger->claim(51, false, time.now()));
}

TEST_F(PosterFixture, SecureInputPostsNothing) {
    secure = true;
    EXPECT_EQ(poster.post({TypedPost::makeText("A"), TypedPost::makeText("B")}), 0);
    EXPECT_TRUE(posting->posted.empty());
}

TEST_F(PosterFixture, AModifierStillHeldAfterTheWaitStopsThePost) {
    posting->modifierHeld = true;
    EXPECT_EQ(poster.post({TypedPost::makeText("A")}), 0);
    EXPECT_TRUE(posting->posted.empty());
    // The held modifier stops the post before anything is recorded.
    EXPECT_EQ(ledger->size(), 0U);
    EXPECT_EQ(posting->waits, std::vector{2.0});
}

TEST_F(PosterFixture, AFailedEventCountsItsPostAsNotTypedAndLeavesNoLedgerEntries) {
    // A's two events and B's key down pass; C is not tried, and just the failed event's entry
    // leaves the ledger.
    posting->failAfter = 3; // the second post's key up fails
    EXPECT_EQ(
        poster.post({TypedPost::makeText("A"), TypedPost::makeText("B"), TypedPost::makeText("C")}),
        1);
    EXPECT_EQ(posting->posted.size(), 3U);
    EXPECT_EQ(ledger->size(), 3U);
}

TEST_F(PosterFixture, AFullLedgerIsAFailedPost) {
    // Leaves room for one entry where a text post needs two, so not even the key down goes out.
    const std::vector<KeyEvent> filler(PostLedger::capacity - 1, KeyEvent{7, true, {}});
    ASSERT_TRUE(ledger->record(filler, time.now()));
    EXPECT_EQ(poster.post({TypedPost::makeText("A")}), 0);
    EXPECT_TRUE(posting->posted.empty());
}

TEST(DroppingSink, AnswersEveryPostAsDone) {
    DroppingSink sink;
    EXPECT_EQ(sink.post({TypedPost::makeText("A"), TypedPost::makeBackspaces(2)}), 2);
    EXPECT_FALSE(sink.runText());
}

TEST(ClipboardSink, CollectsTheRunAndHandsItOverWhenItEnds) {
    std::vector<QString> clipboard;
    ClipboardSink sink([&clipboard](const QString& text) { clipboard.push_back(text); });
    // The emoji is two UTF-16 units, yet one backspace removes it whole.
    sink.post({TypedPost::makeText(QString::fromUtf8("Hé\U0001F600")), TypedPost::makeBackspaces(1),
               TypedPost::makeText("y")});
    EXPECT_EQ(sink.runText(), QString::fromUtf8("Héy"));
    sink.endRun(RunEnd::commandChord);
    EXPECT_TRUE(clipboard.empty());
    // Nine backspaces exceed anything collected so far; deleting stops at empty text.
    sink.post({TypedPost::makeBackspaces(9), TypedPost::makeText("ok")});
    sink.endRun(RunEnd::idle);
    EXPECT_EQ(clipboard, std::vector<QString>{"ok"});
    EXPECT_EQ(sink.runText(), QString());
    // Nothing was collected since the handover, so the clipboard is not overwritten with empty
    // text.
    sink.endRun(RunEnd::interrupted);
    EXPECT_EQ(clipboard.size(), 1U);
}

} // namespace
} // namespace kestrune
