#include "MorseWidgets/ControlFocus.h"

#include "MorseWidgets/KeyedControl.h"
#include "MorseWidgets/KeyedTextView.h"
#include "MorseWidgets/PlainTextView.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Key input tells the widgets apart by their Qt class and by KeyedControl's mark alone: a
// control takes the bound keys, a keyed text field lets them key in the compose context.
TEST(ControlFocus, KnowsControlsAndKeyedTextByTheirClassOrTheMark) {
    QWidget window;
    const auto marked = [&window](KeyedControl::Kind kind) {
        auto* widget = new QWidget(&window);
        KeyedControl::mark(*widget, kind);
        return widget;
    };
    struct Case {
        const char* what;
        QWidget* widget;
        bool control;
        bool keyedText;
    };
    const Case cases[] = {
        {"a container", new QWidget(&window), false, false},
        {"a container marked as none", marked(KeyedControl::Kind::none), false, false},
        {"a drawn control", marked(KeyedControl::Kind::control), true, false},
        {"a button", new QPushButton(&window), true, false},
        {"a text field", new PlainTextView(4, &window), true, false},
        {"the compose field's kind", new KeyedTextView(4, &window), true, true},
        {"the window itself", &window, false, false},
        {"nothing", nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlFocus::isControl(c.widget), c.control) << c.what;
        EXPECT_EQ(ControlFocus::isKeyedText(c.widget), c.keyedText) << c.what;
    }
    // The mark can be taken back: a drawn control that stops being a stop is no control.
    QWidget* drawn = marked(KeyedControl::Kind::control);
    KeyedControl::mark(*drawn, KeyedControl::Kind::none);
    EXPECT_FALSE(ControlFocus::isControl(drawn));
}

} // namespace
} // namespace kestrune
