/*
 * Checks the label that shows a Morse code: one instance is refilled with several codes, and both
 * its visible text and its accessible name must follow each time. A second test measures its width
 * with and without letter spacing and then squeezes it into a tiny layout.
 */
#include "MorseApp/Kit/CodeText.h"
#include "MorseWidgets/Theme.h"

#include <QAccessible>
#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

QString accessibleName(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
}

constexpr MorseSymbol dit = MorseSymbol::dit;
constexpr MorseSymbol dah = MorseSymbol::dah;

} // namespace

TEST(CodeText, ShowsTheCodeAsDotsAndDashesAndReadsItAsWords) {
    const struct {
        MorseCode code;
        QString shown, spoken;
    } cases[] = {
        {{}, "", ""},
        {{dah, dit, dah, dit}, u"\u2013\u00B7\u2013\u00B7"_qs, "dah dit dah dit"},
        {{dit}, u"\u00B7"_qs, "dit"},
    };
    CodeText text({dah}, TypeScale::code(), 6.4);
    for (const auto& c : cases) {
        text.setCode(c.code);
        EXPECT_EQ(text.text(), c.shown);
        EXPECT_EQ(accessibleName(text), c.spoken);
    }
    CodeText empty({}, TypeScale::code(), 6.4);
    EXPECT_EQ(empty.text(), "");
    EXPECT_EQ(accessibleName(empty), "");
}

TEST(CodeText, KeepsItsWholeTrackedWidthInANarrowPlace) {
    const MorseCode c{dah, dit, dah, dit};
    CodeText tight(c, TypeScale::code(), 0);
    CodeText tracked(c, TypeScale::code(), 6.4);
    // Four symbols have three gaps, so 6.4 of tracking adds at least 19.2; asking for 18 leaves
    // room for rounding.
    EXPECT_GE(tracked.sizeHint().width() - tight.sizeHint().width(), 3 * 6);

    QWidget narrow;
    auto* layout = new QHBoxLayout(&narrow);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inside = new CodeText(c, TypeScale::code(), 6.4);
    layout->addWidget(inside);
    narrow.resize(10, 10);
    // The window is never shown, so the layout has to be run by hand.
    layout->activate();
    EXPECT_EQ(inside->size(), inside->sizeHint());
}
