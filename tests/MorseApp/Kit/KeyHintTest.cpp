#include "MorseApp/Kit/KeyHint.h"

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseWidgets/Keycap.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// The caps and texts the hint shows, in reading order.
QStringList shownParts(const KeyHint& hint) {
    QList<QWidget*> shown;
    for (QWidget* child : hint.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(&hint)) {
            shown << child;
        }
    }
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList parts;
    for (QWidget* child : shown) {
        if (const auto* cap = qobject_cast<Keycap*>(child)) {
            parts << "[" + cap->label() + "]";
        } else if (const auto* label = qobject_cast<QLabel*>(child)) {
            parts << label->text();
        }
    }
    return parts;
}

TEST(KeyHint, NamesTheKeysOfTheKeyingModeAndSwitchesInPlace) {
    KeyBinding custom;
    custom.straightKey = 200; // no name and no character on any layout
    custom.ditKey = 36;
    custom.dahKey = 36;
    struct Case {
        KeyingMode mode;
        KeyBinding binding;
        QStringList shown;
        QString spoken;
    };
    const Case cases[] = {
        {KeyingMode::makeStraight(),
         {},
         {"Hold", "[Space]", "or press the knob"},
         "Hold Space or press the knob"},
        {KeyingMode::makePaddles(IambicMode::a),
         {},
         {"[Left Alt]", "dit", "[Right Alt]", "dah"},
         "Left Alt dit Right Alt dah"},
        {KeyingMode::makePaddles(IambicMode::b),
         custom,
         {"[Return]", "dit", "[Return]", "dah"},
         "Return dit Return dah"},
        {KeyingMode::makeStraight(),
         custom,
         {"Hold", "[Key 200]", "or press the knob"},
         "Hold Key 200 or press the knob"},
    };
    ASSERT_EQ(KeyNames::name(36), "Return");

    // Inside a window, as the places show it: a window of its own is never narrower than 200
    // pixels, whatever its size hint, so a short row in a narrow face would not fit its hint.
    QWidget window;
    KeyHint hint(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QList<QObject*> children = hint.children();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&hint);
    ASSERT_NE(access, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken.toStdString());
        hint.setModel(c.mode, c.binding);
        hint.adjustSize();
        EXPECT_EQ(shownParts(hint), c.shown);
        // One element, read as a sentence.
        EXPECT_EQ(access->text(QAccessible::Name), c.spoken);
        EXPECT_EQ(access->childCount(), 0);
        EXPECT_EQ(hint.size(), hint.sizeHint());
    }
    EXPECT_EQ(hint.children(), children) << "the row was rebuilt instead of updated";
}

TEST(KeyHint, CapsKeepTheirGapsAndCastTheirShadowWithinTheRow) {
    KeyHint hint(KeyingMode::makePaddles(IambicMode::a), KeyBinding{});
    hint.resize(hint.sizeHint() + QSize(100, 0)); // more room than it needs stays at its end
    hint.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint));
    const auto caps = hint.findChildren<Keycap*>();
    Keycap* dit = nullptr;
    const QLabel* ditText = nullptr;
    for (Keycap* cap : caps) {
        if (cap->isVisibleTo(&hint) && (dit == nullptr || cap->x() < dit->x())) {
            dit = cap;
        }
    }
    for (const QLabel* label : hint.findChildren<QLabel*>()) {
        if (label->text() == "dit") {
            ditText = label;
        }
    }
    ASSERT_NE(dit, nullptr);

    ASSERT_NE(ditText, nullptr);
    // 7 points from the cap's edge to the text, whatever room the shadow keeps.
    EXPECT_EQ(ditText->x() - (dit->x() + dit->capRect().right() + 1), KeyHint::spacing);

    EXPECT_EQ(dit->x(), 0);

    const QImage picture = dit->grab().toImage();
    const QRect cap = dit->capRect();
    const QColor inside = picture.pixelColor(cap.center().x(), cap.top() + 2);
    EXPECT_EQ(inside.rgb(), QColor(Qt::white).rgb());
    // Just under the cap's bottom edge: the faint shadow, not cut off by the widget's edge.
    const int background = qGray(picture.pixel(0, 0));
    const int below = qGray(picture.pixel(cap.center().x(), cap.bottom() + 1));
    EXPECT_LT(below, background - 5);
    EXPECT_GT(below, background - 64);
}

} // namespace
} // namespace kestrune
