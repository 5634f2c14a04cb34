/*
 * Checks how a tape is made ready for sharing, as text with words apart and prosigns in angle
 * brackets, and as marks with long pauses cut. text() works from letters and word starts, hand()
 * from the times of the marks. item() decides by a library item's source and timing whether the
 * shortened tape or the unchanged one is returned.
 */
#include "MorseCore/ShareTape.h"

#include "MorseCore/LibraryItem.h"

#include "Support/CorePrinters.h"
#include "Support/SessionTapePrinters.h"

#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using Mark = SessionTape::Mark;
using Letter = SessionTape::Letter;

SessionTape tapeOf(std::vector<Mark> marks, std::vector<Letter> letters = {},
                   std::vector<qsizetype> wordStarts = {}) {
    SessionTape tape;
    tape.marks = std::move(marks);
    tape.letters = std::move(letters);
    tape.wordStarts = std::move(wordStarts);
    return tape;
}

} // namespace

struct ShareTextCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest demands.
    const char* name;
    friend void PrintTo(const ShareTextCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Letter> letters;
    std::vector<qsizetype> wordStarts;
    const char* text;
};

class ShareTapeText : public testing::TestWithParam<ShareTextCase> {};

TEST_P(ShareTapeText, SpacesWordsAndWritesProsigns) {
    const ShareTextCase& c = GetParam();
    // The text reads only letters and word starts; the marks need not match.
    const SessionTape tape = tapeOf({}, c.letters, c.wordStarts);
    EXPECT_EQ(ShareTape::text(tape), QString::fromUtf8(c.text));
}

// A space goes before a letter whose first mark is a word start, unless the text is still empty:
// in prosignWord, SK begins at word start 6. In hostileWordStarts the doubled 2 makes one space,
// and -1 and the largest index match no letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareTapeText,
    testing::Values(
        ShareTextCase{"prosignWord",
                      {{"H", 0, 4, false}, {"I", 4, 2, false}, {"SK", 6, 6, false}},
                      {6},
                      "HI <SK>"},
        ShareTextCase{"noLeadingSpace", {{"E", 0, 1, false}, {"T", 1, 1, false}}, {0, 1}, "E T"},
        ShareTextCase{"errorProsign", {{"A", 0, 2, false}, {"HH", 2, 8, false}}, {}, "A<HH>"},
        // Labels of other kinds are written as they are; only exact prosign texts change.
        ShareTextCase{"otherLabels",
                      {{"sk", 0, 1, false}, {"<SK>", 1, 1, false}, {"?", 2, 1, true}},
                      {2},
                      "sk<SK> ?"},
        // An empty first letter leaves the text empty, so the next gets no leading space.
        ShareTextCase{"emptyLabel", {{"", 0, 1, false}, {"E", 1, 1, false}}, {1}, "E"},
        ShareTextCase{"hostileWordStarts",
                      {{"A", 0, 2, false}, {"B", 2, 4, false}},
                      {std::numeric_limits<qsizetype>::max(), -1, 2, 2},
                      "A B"},
        ShareTextCase{"empty", {}, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShareTapeHand, ShortensPausesByTheHandsUnit) {
    // "E" and "T" keyed at a unit of 0.1 s, 30 s apart: the pause becomes 0.7 s.
    const SessionTape tape = tapeOf({{0, 0.1, false}, {30.1, 0.3, false}},
                                    {{"E", 0, 1, false}, {"T", 1, 1, false}}, {1});
    const SessionTape hand = ShareTape::hand(tape);
    EXPECT_EQ(hand, tape.pausesShortened());
    ASSERT_EQ(hand.marks.size(), 2u);
    // E ends at 0.1 and the cut pause is seven units of 0.1, so T starts at 0.1 + 0.7.
    EXPECT_NEAR(hand.marks[1].start, 0.8, 1e-9);
    EXPECT_EQ(ShareTape::hand(SessionTape()), SessionTape());
}

namespace {

// "E", a 30 s pause, "T": a hand at a unit of 0.1 s.
SessionTape pausedTape() {
    return tapeOf({{0, 0.1, false}, {30.1, 0.3, false}}, {{"E", 0, 1, false}, {"T", 1, 1, false}},
                  {1});
}

LibraryItem itemOf(LibrarySource source, std::optional<MorseTiming> timing) {
    // The id differs from call to call, which does no harm because the test compares tapes, not
    // items.
    return LibraryItem(QUuid::createUuid(), LibraryKind::message, source, QStringLiteral("Pause"),
                       QStringLiteral("E T"), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                       std::nullopt, pausedTape(), timing);
}

} // namespace

TEST(ShareTapeItem, ShortensOnlyHandKeyedTapesWithoutATiming) {
    const SessionTape shortened = ShareTape::hand(pausedTape());
    // Stops here if nothing was shortened: both outcomes below would then be the same tape and the
    // loop would prove nothing.
    ASSERT_NEAR(shortened.marks[1].start - shortened.marks[0].duration, 0.7, 1e-9);

    for (const LibrarySource source : allLibrarySources) {
        const bool byHand = source == LibrarySource::keyed || source == LibrarySource::welcome ||
                            source == LibrarySource::mixed;
        SCOPED_TRACE(rawValue(source).toStdString());
        EXPECT_EQ(ShareTape::item(itemOf(source, std::nullopt)), byHand ? shortened : pausedTape());
        // A timing outweighs the source: even a keyed item keeps its 30 s pause once it has one.
        EXPECT_EQ(ShareTape::item(itemOf(source, MorseTiming(20))), pausedTape());
    }
}
