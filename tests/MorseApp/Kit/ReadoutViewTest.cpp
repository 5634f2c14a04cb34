/*
 * Checks a readout of a text line, a code line and a blinking caret through its accessible names,
 * its caret state and its grabbed pixels. Each test hands a text and the current code to setModel
 * and reads the view back, while static helpers such as caretVisible and fittedText are also
 * checked directly. Blinking is judged against a fake clock, so the order of the time.set and
 * setModel calls decides what the caret must show.
 */
#include "MorseApp/Kit/ReadoutView.h"

#include "MorseWidgets/Theme.h"
#include "Support/FakeTime.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

const QString dah = QString::fromUtf8("–");
const QString dahDit = QString::fromUtf8("–·");

TEST(ReadoutView, TellsScreenReadersTheTextTheCodeOrThatThereIsNoneYet) {
    struct Case {
        QString text;
        QString current;
        QString textLine;
        QString codeLine;
        bool caret;
    };
    const Case cases[] = {
        {"", "", "Your Morse appears here", "", false},
        {"", dahDit, "No text yet", "Keying " + dahDit, true},
        {"K ", "", "K ", "", true},
        {"K ", dah, "K ", "Keying " + dah, true},
    };
    // One view serves every case, so the two interfaces fetched here once must report new names
    // after each setModel.
    ReadoutView view;
    QAccessibleInterface* textLine = QAccessible::queryAccessibleInterface(view.textLine());
    QAccessibleInterface* codeLine = QAccessible::queryAccessibleInterface(view.codeLine());
    ASSERT_NE(textLine, nullptr);
    ASSERT_NE(codeLine, nullptr);
    EXPECT_EQ(textLine->childCount(), 0); // the caret is not announced
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + "|" + c.current.toStdString());
        EXPECT_EQ(ReadoutView::accessibilityText(c.text, c.current), c.textLine);
        view.setModel(c.text, c.current);
        EXPECT_EQ(textLine->text(QAccessible::Name), c.textLine);
        EXPECT_EQ(codeLine->text(QAccessible::Name), c.codeLine);
        EXPECT_EQ(view.caretShown(), c.caret);
        // Both lines keep their heights whatever they hold.
        EXPECT_EQ(view.sizeHint().height(), 54 + 2 + 28);
    }
}

TEST(ReadoutView, TheCaretShowsAndHidesForHalfAPeriodEachFromWhenItIsShownAnew) {
    struct Case {
        double elapsed;
        bool visible;
    };
    // A period lasts 1.05 s and its first 0.525 s are visible. 52.6 lies 0.1 past fifty whole
    // periods, so it is visible; 52.49 lies 1.04 into the fiftieth, so it is hidden. A negative
    // time counts as visible, though wrapping -0.1 round would give 0.95, in the hidden half.
    const Case cases[] = {{0, true},    {0.524, true}, {0.525, false}, {1.049, false},
                          {1.05, true}, {1.574, true}, {1.575, false}, {-0.1, true},
                          {52.6, true}, {52.49, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadoutView::caretVisible(c.elapsed), c.visible) << c.elapsed;
    }

    test::FakeClock time(100);
    ReadoutView view(time.clock());
    view.show();
    view.setModel("", dah);
    EXPECT_TRUE(view.caretOpaque());
    EXPECT_TRUE(view.blinking());
    time.set(100.6);
    EXPECT_FALSE(view.caretOpaque());
    // More code, more text: the same caret keeps its rhythm...
    view.setModel("", dahDit);
    EXPECT_FALSE(view.caretOpaque());
    // ...until the first letter replaces the lone caret by the text and its own caret.
    view.setModel("N", "");
    EXPECT_TRUE(view.caretOpaque());
    // 0.6 s after the restart at 100.6 the caret is hidden; counted from 100 it would be 1.2 s and
    // visible, so this tells the new start from the old one.
    time.set(101.2);
    EXPECT_FALSE(view.caretOpaque());
    view.setModel("N ", "");
    EXPECT_FALSE(view.caretOpaque());
    // Gone and back: it starts visible again.
    view.setModel("", "");
    EXPECT_FALSE(view.caretShown());
    EXPECT_FALSE(view.blinking()); // no timer without a caret
    view.setModel("", dah);
    EXPECT_TRUE(view.caretOpaque());
    // Counted from the return at 101.2, 0.8 s is in the hidden half and 1.1 s is 0.05 into the
    // second period.
    time.set(101.2 + 0.8);
    EXPECT_FALSE(view.caretOpaque());
    time.set(101.2 + 1.1);
    EXPECT_TRUE(view.caretOpaque());
    view.hide();
    EXPECT_FALSE(view.blinking());
    view.show();
    EXPECT_TRUE(view.blinking());
}

TEST(ReadoutView, ALongTextKeepsItsNewestLettersAndTheCaretInView) {
    ReadoutView view;
    view.resize(300, view.sizeHint().height());
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QChar(u'A' + i % 26);
    }
    text += "XYZ";
    view.setModel(text, "");
    const QString shown = ReadoutView::fittedText(text, 300);
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("XYZ")) << shown.toStdString();
    EXPECT_EQ(ReadoutView::fittedText("HI", 300), "HI");
    // Row 27 is half of the text line's 54. The last matching column wins, and with no match the
    // -1 fails the first bound below.
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The caret stands inside the view: find its accent at the caret's height.
    int caretX = -1;
    for (int x = 0; x < picture.width(); ++x) {
        const QColor seen = picture.pixelColor(x, 27);
        if (seen.alpha() > 200 && std::abs(seen.blue() - Theme::accent().blue()) < 8 &&
            std::abs(seen.red() - Theme::accent().red()) < 8) {
            caretX = x;
        }
    }
    EXPECT_GT(caretX, 200);
    EXPECT_LT(caretX, 300);
}

} // namespace
} // namespace kestrune
