/*
 * Checks how key codes turn into readable names and how key events turn into edits of Qt text
 * widgets. The name tests pass a layout function beside the code, either a real XKB layout or a
 * stub that gives one answer, to show when the layout's text is used and when the name falls back
 * to the code. The typing tests build events by hand and pass them straight to the functions under
 * test, so no window is shown and no event loop runs.
 */
#include "MorseApp/Instrument/KeyNames.h"

#include "MorseApp/Instrument/Views/AnswerFocus.h"
#include "MorseApp/Instrument/Linux/XkbKeyLayout.h"
#include "MorseApp/Instrument/Views/TypeKey.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// Ignores the code it is asked about, so a test decides exactly what text the layout reports. An
// empty optional and an empty string stay distinct inputs.
KeyLayout fixedLayout(std::optional<QString> character) {
    return [character](std::uint16_t) { return character; };
}

TEST(KeyNames, FixedNamesComeFirstThenTheLayoutThenTheCode) {
    const KeyLayout us = XkbKeyLayout::named("us");
    // An empty layout makes names fall back to "Key N", so stop here rather than fail on each
    // letter below.
    ASSERT_TRUE(us);
    struct Case {
        std::uint16_t code;
        const char* name;
    };
    // Code 0 is a real key, A, so zero can't serve as "no key". Code 200 has neither a fixed name
    // nor layout text and ends as "Key 200".
    const std::vector<Case> cases{
        {49, "Space"},      {58, "Left Alt"},    {61, "Right Alt"},
        {55, "Left Super"}, {54, "Right Super"}, {57, "Caps Lock"},
        {51, "Delete"},     {76, "Enter"},       {122, "F1"},
        {90, "F20"},        {92, "Keypad 9"},    {0, "A"},
        {6, "Z"},           {18, "1"},           {44, "/"},
        {50, "`"},          {63, "Fn"},          {200, "Key 200"}, // no key sends 200
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNames::name(c.code, us).toStdString(), c.name) << c.code;
    }
}

TEST(KeyNames, FollowTheLayout) {
    const KeyLayout german = XkbKeyLayout::named("de");
    ASSERT_TRUE(german);
    EXPECT_EQ(KeyNames::name(16, german), QStringLiteral("Z")); // the key that types y on us
    EXPECT_EQ(KeyNames::name(6, german), QStringLiteral("Y"));
    EXPECT_EQ(KeyNames::name(41, german), QStringLiteral("Ö"));
}

TEST(KeyNames, UpperCaseTheLayoutsTextAndRefuseWhatIsNotPrintable) {
    struct Case {
        std::optional<QString> character;
        const char* name;
    };
    // Upper-casing can lengthen the text: "ß" becomes "SS". One control character refuses the
    // whole text, as "a\x01" shows, and a lone space is refused too.
    const std::vector<Case> cases{
        {QStringLiteral("q"), "Q"},
        {QStringLiteral("ß"), "SS"},
        {QStringLiteral(" "), "Key 12"},
        {QStringLiteral("\t"), "Key 12"},
        {QStringLiteral("a\x01"), "Key 12"},
        {QString(), "Key 12"},
        {std::nullopt, "Key 12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyNames::name(12, fixedLayout(c.character)).toStdString(), c.name);
    }
    EXPECT_EQ(KeyNames::name(12, KeyLayout{}), QStringLiteral("Key 12"));
}

TEST(KeyNames, TableHasEachCodeOnce) {
    std::set<std::uint16_t> codes;
    for (const auto& entry : KeyNames::table) {
        // insert reports false for a code already in the set, and the failure prints that code.
        EXPECT_TRUE(codes.insert(entry.first).second) << entry.first;
    }
}

// The code defaults to 0, which the table test above names A, so typing "c" with it shows that the
// text comes from the characters.
KeyEvent typed(const QString& characters, std::uint16_t keyCode = 0) {
    KeyEvent event;
    event.keyCode = keyCode;
    event.characters = characters;
    event.charactersIgnoringModifiers = characters;
    return event;
}

TEST(AnswerFocus, FindsTheFirstEditableFieldThatIsNotHiddenItself) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    auto* hidden = new QLineEdit;
    auto* group = new QWidget;
    auto* inner = new QLineEdit(group);
    auto* last = new QLineEdit;
    // Adding a widget to the window's layout makes the window its parent, which then deletes it.
    layout->addWidget(readOnly);
    layout->addWidget(hidden);
    layout->addWidget(group);
    layout->addWidget(last);
    hidden->hide();
    EXPECT_EQ(AnswerFocus::answerField(&window), inner);
    // A hidden ancestor does not stop the search.
    group->hide();
    EXPECT_EQ(AnswerFocus::answerField(&window), inner);
    // With inner read-only, the search moves on to last; once that is disabled too, no field is
    // left and the result is null.
    inner->setReadOnly(true);
    EXPECT_EQ(AnswerFocus::answerField(&window), last);
    last->setEnabled(false);
    EXPECT_EQ(AnswerFocus::answerField(&window), nullptr);
}

TEST(AnswerFocus, TypesAtTheEndAndDeletesBackward) {
    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("AB"), &window);
    // With the cursor at the start, inserting there would give "cAB"; the expected "ABc" proves
    // that typing goes to the end.
    field->setCursorPosition(0);
    EXPECT_TRUE(AnswerFocus::type(typed(QStringLiteral("c")), &window));
    EXPECT_EQ(field->text(), QStringLiteral("ABc"));
    EXPECT_TRUE(AnswerFocus::type(typed(QStringLiteral("\b"), KeyEvent::deleteKey), &window));
    EXPECT_TRUE(AnswerFocus::type(typed(QStringLiteral("\b"), KeyEvent::deleteKey), &window));
    EXPECT_EQ(field->text(), QStringLiteral("A"));
    // A key without characters still finds the field.
    EXPECT_TRUE(AnswerFocus::type(typed(QString()), &window));
    EXPECT_EQ(field->text(), QStringLiteral("A"));

    EXPECT_FALSE(AnswerFocus::type(typed(QStringLiteral("x")), nullptr));
    QWidget empty;
    EXPECT_FALSE(AnswerFocus::type(typed(QStringLiteral("x")), &empty));
}

TEST(TypeKey, TypesIntoAnEditableViewOrDeletesBackward) {
    QTextEdit view;
    view.setPlainText(QStringLiteral("HI"));
    view.moveCursor(QTextCursor::End);
    EXPECT_TRUE(typeKey(view, typed(QStringLiteral("!"))));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HI!"));
    EXPECT_TRUE(typeKey(view, typed(QStringLiteral("\b"), KeyEvent::deleteKey)));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HI"));
    // Unlike AnswerFocus::type, which returns true once it finds a field, typeKey returns false
    // when there is nothing to type.
    EXPECT_FALSE(typeKey(view, typed(QString())));
    EXPECT_FALSE(typeKey(view, typed(QStringLiteral("\x1b"))));
    view.setReadOnly(true);
    EXPECT_FALSE(typeKey(view, typed(QStringLiteral("x"))));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("HI"));
}

} // namespace
} // namespace kestrune
