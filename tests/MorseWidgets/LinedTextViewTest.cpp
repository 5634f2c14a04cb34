#include "MorseWidgets/LinedTextView.h"

#include "MorseWidgets/PlainTextView.h"
#include "Support/TextLines.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::lineTops;

// A field as the places make them, with its text replaceable as theirs is.
struct Field final : PlainTextView {
    using PlainTextView::PlainTextView;
    using PlainTextView::setWholeText;
};

// How far apart the lines of `view` lie, each pair; "" when all are `pitch` apart.
std::string unevenLines(const QTextEdit& view, qreal pitch) {
    const std::vector<qreal> tops = lineTops(view);
    std::string uneven;
    for (std::size_t k = 1; k < tops.size(); ++k) {
        if (tops[k] - tops[k - 1] != pitch) {
            uneven += std::to_string(k) + ": " + std::to_string(tops[k] - tops[k - 1]) + "; ";
        }
    }
    return uneven;
}

QFont sized(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

struct Spacing {
    qreal spacing;
    int pixels;
};

// The compose field's 3, the Transcribe fields' 2 and the transcript's 4: within a paragraph
// and across paragraphs, after the whole text is replaced, a line typed with Return and a paste
// of several lines.
TEST(LinedTextViewTest, LinesLieTheFontsHeightAndTheSpacingApart) {
    for (const Spacing& c : {Spacing{2, 16}, Spacing{3, 24}, Spacing{4, 20}}) {
        const std::string name = "spacing " + std::to_string(c.spacing);
        QTextEdit plain;
        plain.setFont(sized(c.pixels));
        plain.document()->setDocumentMargin(0);
        plain.setPlainText(QStringLiteral("A\nB"));
        plain.resize(160, 200);
        plain.show();
        const std::vector<qreal> natural = lineTops(plain);
        ASSERT_EQ(natural.size(), 2u);
        const qreal pitch = natural[1] - natural[0] + c.spacing;

        Field field(c.spacing);
        field.setFont(sized(c.pixels));
        field.resize(160, 200);
        field.show();
        field.setWholeText(
            QStringLiteral("A paragraph long enough to wrap over several lines here\n"
                           "and a second one"));
        ASSERT_GE(lineTops(field).size(), 4u) << name;
        EXPECT_EQ(unevenLines(field, pitch), "") << name;
        EXPECT_EQ(field.linePitch(), pitch) << name;

        field.moveCursor(QTextCursor::End);
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClicks(&field, QStringLiteral("typed"));
        QApplication::clipboard()->setText(QStringLiteral("pasted\nover\nlines"));
        field.paste();
        EXPECT_EQ(field.document()->blockCount(), 5) << name;
        EXPECT_EQ(unevenLines(field, pitch), "") << name << ", typed and pasted";
    }
}

// Every way a field's paragraphs are broken, joined and emptied keeps their spacing: a blank
// first paragraph, a select-all and delete, a paste over a selection, an undo to empty.
TEST(LinedTextViewTest, EditsKeepTheLinesSpacing) {
    Field field(2);
    field.setFont(sized(16));
    field.resize(160, 400);
    field.show();
    const int pitch = field.linePitch();
    const QString words = QStringLiteral("word word word word word word word word word");
    const auto typed = [&](const std::string& step) {
        QTest::keyClicks(&field, words);
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClicks(&field, words);
        ASSERT_GE(lineTops(field).size(), 4u) << step;
        EXPECT_EQ(unevenLines(field, pitch), "") << step;
        EXPECT_EQ(field.linePitch(), pitch) << step;
    };
    QTest::keyClick(&field, Qt::Key_Return);
    typed("after a blank first paragraph");
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Delete);
    typed("after a select-all and delete");
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("x"));
    field.paste();
    typed("after a paste over the whole text");
    while (!field.document()->isEmpty()) {
        field.undo();
    }
    typed("after an undo to empty");
}

// A field two lines and a bit high, typed into line after line and scrolled anywhere, shows
// whole lines only, its caret's line among them; its view is whole lines high at every height,
// and it keeps the caret's line in view as it is resized.
TEST(LinedTextViewTest, AFieldShowsWholeLinesWhileTypedIntoScrolledAndResized) {
    Field field(3);
    field.setFont(sized(24));
    const int pitch = field.linePitch();
    for (const int extra : {0, 1, pitch / 2, pitch - 4}) {
        const std::string name = "extra " + std::to_string(extra);
        field.setWholeText(QString());
        field.resize(200, 2 * pitch - 3 + extra);
        field.show();
        EXPECT_EQ(field.viewport()->height(), 2 * pitch - 3) << name;
        const auto check = [&](const std::string& step) {
            const LinedTextView::ShownLines shown = field.shownLines();
            EXPECT_TRUE(shown.firstWhole && shown.lastWhole)
                << name << ", " << step << ": lines " << shown.first << " to " << shown.last;
            const QRect caret = field.cursorRect();
            EXPECT_TRUE(caret.top() >= 0 && caret.bottom() < field.viewport()->height())
                << name << ", " << step << ": caret at " << caret.top();
        };
        for (int line = 0; line < 6; ++line) {
            QTest::keyClicks(&field, QStringLiteral("word word word word"));
            check("line " + std::to_string(line));
            QTest::keyClick(&field, Qt::Key_Return);
            check("break " + std::to_string(line));
        }
        QScrollBar* bar = field.verticalScrollBar();
        for (const int value : {1, pitch / 2, bar->maximum() - 1, bar->maximum(), 3, 0}) {
            bar->setValue(value);
            const LinedTextView::ShownLines shown = field.shownLines();
            EXPECT_TRUE(shown.firstWhole && shown.lastWhole)
                << name << ", scrolled to " << value << ": " << bar->value();
        }
        field.resize(140, 3 * pitch);
        check("resized");
    }
}

} // namespace
} // namespace kestrune
