/*
 * Runs a TextFieldPoster against a field held in memory. The poster turns a post into a range and
 * a replacement, asks the field whether it accepts the change, and only then replaces. It returns
 * how many posts went through, not how many characters.
 */
#include "MorseApp/TypeAnywhere/TextFieldPoster.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <memory>

namespace kestrune {
namespace {

using Range = EditableText::Range;

// A field of plain text that may refuse changes beyond a length limit.
class FakeField final : public EditableText {
public:
    Range selection() const override { return m_selection; }
    // Finds the whole character around a UTF-16 position. The end is found first, because the
    // finder then steps back from it to the start: in "He" plus an emoji, position 3 is the
    // emoji's second half and gives start 2, length 2.
    Range composedCharacter(int location) const override {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(location + 1);
        const qsizetype end = finder.isAtBoundary() ? location + 1 : finder.toNextBoundary();
        const qsizetype start = finder.toPreviousBoundary();
        return {static_cast<int>(start), static_cast<int>(end - start)};
    }
    bool shouldChange(Range range, const QString& replacement) override {
        // Judges the length after the change, so replacing a selection can fit in a full field.
        return text.size() - range.length + replacement.size() <= limit;
    }
    // Does not check the limit itself, so a poster that skipped shouldChange would show up as text
    // that is too long.
    void replace(Range range, const QString& replacement) override {
        text.replace(range.location, range.length, replacement);
        m_selection = {range.location + static_cast<int>(replacement.size()), 0};
    }
    void select(Range range) { m_selection = range; }

    QString text;
    int limit = 100;

private:
    Range m_selection;
};

TEST(TextFieldPoster, TypesAtTheCaretAndDeletesWholeCharacters) {
    auto field = std::make_shared<FakeField>();
    TextFieldPoster poster(field);
    EXPECT_EQ(poster.post({TypedPost::makeText(QString::fromUtf8("He\U0001F600"))}), 1);
    EXPECT_EQ(poster.post({TypedPost::makeBackspaces(1)}), 1);
    EXPECT_EQ(field->text, "He");
    field->select({0, 1});
    EXPECT_EQ(poster.post({TypedPost::makeBackspaces(1)}), 1);
    EXPECT_EQ(field->text, "e");
    field->select({0, 0});
    // Deleting at the start of the field and deleting nothing both count as done.
    EXPECT_EQ(poster.post({TypedPost::makeBackspaces(1), TypedPost::makeBackspaces(0)}), 2);
    EXPECT_EQ(field->text, "e");
}

TEST(TextFieldPoster, ARefusedChangeIsNotCountedAsTyped) {
    auto field = std::make_shared<FakeField>();
    field->limit = 2;
    TextFieldPoster poster(field);
    EXPECT_EQ(poster.post({TypedPost::makeText("H"), TypedPost::makeText("i"),
                           TypedPost::makeText("!"), TypedPost::makeText("?")}),
              2);
    EXPECT_EQ(field->text, "Hi");
}

} // namespace
} // namespace kestrune
