#include "MorseApp/Kit/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(ClipboardText, TrimsBlanksAndTabsButKeepsLineBreaks) {
    struct Case {
        QString text;
        QString trimmed;
    };
    const Case cases[] = {
        {"  hi  ", "hi"},
        {"HI ", "HI"},
        {"\tHI THERE\t ", "HI THERE"},               // inner blanks stay
        {"HI\n", "HI\n"},                            // a line break is text
        {"HI \n", "HI \n"},                          // and shields the blank before it
        {"\r\nHI", "\r\nHI"},                        //
        {QString::fromUtf8("\u00a0HI\u2003"), "HI"}, // no-break and em spaces are blanks too
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ClipboardText::trimmed(c.text), c.trimmed);
    }
}

TEST(ClipboardText, CopiesPlainTextOnlyWhenSomethingIsLeft) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>before</b>"));
    rich->setText(QStringLiteral("before"));
    clipboard->setMimeData(rich);

    EXPECT_FALSE(ClipboardText::copy(QStringLiteral("   "), clipboard));
    EXPECT_FALSE(ClipboardText::copy(QString(), clipboard));
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());

    EXPECT_TRUE(ClipboardText::copy(QStringLiteral("  hi  "), clipboard));
    EXPECT_EQ(clipboard->text(), "hi");
    // Replaced, not added to: nothing of the rich text is left.
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());

    EXPECT_TRUE(ClipboardText::copy(QStringLiteral("HI\n"), clipboard));
    EXPECT_EQ(clipboard->text(), "HI\n");

    EXPECT_FALSE(ClipboardText::copy(QStringLiteral("hi"), nullptr));
}

} // namespace
} // namespace kestrune
