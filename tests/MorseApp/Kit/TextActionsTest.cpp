#include "MorseApp/Kit/TextActions.h"

#include "MorseApp/Support/InstrumentRig.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

constexpr double dit = 0.15;
constexpr double dah = 0.45;

struct TextActionsTest : testing::Test {
    test::InstrumentRig rig;
    QClipboard* clipboard = QGuiApplication::clipboard();
    TextActions actions{clipboard, rig.scheduler.scheduler()};
    // Wired as its owner wires it: the controller's state shown, its text copied, Clear its own.
    Subscription shown = [this] {
        actions.onClear = [this] { rig.controller.clear(); };
        actions.copyable = [this](TextActions::Copied kind) {
            return kind == TextActions::Copied::text ? rig.controller.text()
                                                     : rig.controller.morse();
        };
        return rig.controller.state().subscribe([this](const InstrumentState& state) {
            actions.show({.hasText = !state.text.isEmpty(), .canClear = state.canClear});
        });
    }();

    QuietButton* clear() const { return actions.clearButton(); }
    QuietButton* copyText() const { return actions.copyTextButton(); }
    QuietButton* copyMorse() const { return actions.copyMorseButton(); }

    // Enabled states of Clear, Copy Text, Copy Morse.
    std::array<bool, 3> enabled() const {
        return {clear()->isEnabled(), copyText()->isEnabled(), copyMorse()->isEnabled()};
    }
    QStringList labels() const { return {copyText()->text(), copyMorse()->text()}; }
};

TEST_F(TextActionsTest, ButtonsFollowTheTextAndWhetherThereIsAnythingToClear) {
    EXPECT_EQ(clear()->text(), "Clear");
    EXPECT_EQ(clear()->toolTip(), "Clear the tape and the text (Ctrl+K)");
    EXPECT_EQ(copyText()->toolTip(), "Copy the decoded text (Shift+Ctrl+C)");
    EXPECT_EQ(copyMorse()->toolTip(), "Copy the text as dots and dashes");
    EXPECT_EQ(enabled(), (std::array{false, false, false}));

    // A letter being keyed can be cleared, but there is no text to copy yet.
    rig.press(0, {dah});
    EXPECT_EQ(rig.controller.text(), "");
    EXPECT_EQ(enabled(), (std::array{true, false, false}));

    rig.scheduler.advanceTo(5);
    ASSERT_EQ(rig.controller.text(), "T ");
    EXPECT_EQ(enabled(), (std::array{true, true, true}));

    clipboard->setText(QStringLiteral("before"));
    clear()->click();
    EXPECT_EQ(rig.controller.text(), "");
    EXPECT_EQ(enabled(), (std::array{false, false, false}));
    copyText()->click(); // disabled: nothing happens
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(actions.copied(), std::nullopt);
}

TEST_F(TextActionsTest, CopiesTheTextOrItsDotsAndDashesAndConfirmsOneAtATime) {
    rig.letter(0, {dit, dah});       // A
    rig.letter(10, {dah, dit, dit}); // D
    ASSERT_EQ(rig.controller.text().trimmed(), "A D");
    const double t0 = rig.time.now();

    copyText()->click();
    EXPECT_EQ(clipboard->text(), "A D");
    EXPECT_EQ(labels(), (QStringList{"Copied", "Copy Morse"}));

    rig.scheduler.advanceTo(t0 + 0.5);
    copyMorse()->click();
    EXPECT_EQ(clipboard->text(), rig.controller.morse().trimmed());
    EXPECT_EQ(clipboard->text(), ".- / -..");
    // Only one confirmation shows.
    EXPECT_EQ(labels(), (QStringList{"Copy Text", "Copied"}));

    // Copy Text's timer falls due and leaves the newer confirmation alone...
    rig.scheduler.advanceTo(t0 + 1.4);
    EXPECT_EQ(actions.copied(), TextActions::Copied::morse);
    rig.scheduler.advanceTo(t0 + 1.9 - 0.001);
    EXPECT_EQ(labels(), (QStringList{"Copy Text", "Copied"}));
    // ...which lasts until 1.4 s after its own click.
    rig.scheduler.advanceTo(t0 + 1.9);
    EXPECT_EQ(labels(), (QStringList{"Copy Text", "Copy Morse"}));
    EXPECT_EQ(actions.copied(), std::nullopt);

    // Two clicks on the same button: the first click's timer ends the confirmation.
    const double t1 = rig.time.now();
    copyText()->click();
    rig.scheduler.advanceTo(t1 + 0.5);
    copyText()->click();
    rig.scheduler.advanceTo(t1 + 1.4);
    EXPECT_EQ(actions.copied(), std::nullopt);
    EXPECT_EQ(labels(), (QStringList{"Copy Text", "Copy Morse"}));
    rig.scheduler.advanceTo(t1 + 2);
    EXPECT_EQ(actions.copied(), std::nullopt);
}

TEST(QuietButton, ShowsNoHoverWhileDisabledAndFadesWhilePressed) {
    QuietButton button(QStringLiteral("Clear"));
    // Not shown: the hover is taken at once instead of animated.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&button, &enter);
    ASSERT_TRUE(button.isHovering());
    EXPECT_EQ(button.hoverAmount(), 1);
    EXPECT_DOUBLE_EQ(button.fillOpacity(), QuietButton::hoverFill);
    button.setDown(true);
    EXPECT_DOUBLE_EQ(button.fillOpacity(), QuietButton::pressedFill);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.fillOpacity(), 0);
}

// Tab reaches a quiet button and it shows the accent's ring; a click presses it and leaves the
// focus where it was, so that Space keys the instrument after a click as before.
TEST(QuietButton, TakesTheFocusFromTabOnlyAndThenShowsTheRing) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* button = new QuietButton(QStringLiteral("End Lesson"), &window);
    button->move(0, 40);
    button->resize(button->sizeHint());
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    const auto leftEdge = [button] {
        const QImage picture = test::grabbed(*button);
        return picture.pixelColor(1, picture.height() / 2);
    };

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(field->hasFocus()) << "a click took the focus";
    EXPECT_FALSE(test::near(leftEdge(), Theme::accent(), 40));

    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(test::near(leftEdge(), Theme::accent(), 40));
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed, 2);
}

} // namespace
} // namespace kestrune
