#include "WriteRig.h"

#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Write/WritePanel.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

struct PanelRig : WriteRig {
    PanelRig() {
        panel.resize(700, 360);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    WritePanel panel{*write, *settings};
};

TEST(WritePanelTest, KeyModeShowsTheHintAndTypeModeTheSendSettings) {
    PanelRig rig;
    WritePanel& panel = rig.panel;
    EXPECT_EQ(rig.write->field(), panel.field());
    EXPECT_TRUE(panel.hint()->isVisible());
    EXPECT_FALSE(panel.sendSettings()->isVisible());
    EXPECT_FALSE(panel.sendButton()->isVisible());
    EXPECT_TRUE(panel.finishes()->isVisible());
    EXPECT_TRUE(panel.field()->caretAlways());
    EXPECT_EQ(panel.field()->placeholder(),
              QStringLiteral("Key a message. It appears here as you go."));

    panel.modeButton(WriteMode::type)->click();
    EXPECT_EQ(rig.write->model().mode, WriteMode::type);
    EXPECT_FALSE(panel.hint()->isVisible());
    EXPECT_TRUE(panel.sendSettings()->isVisible());
    EXPECT_TRUE(panel.sendButton()->isVisible());
    EXPECT_FALSE(panel.sendButton()->isEnabled()) << "nothing to send";
    EXPECT_FALSE(panel.field()->caretAlways());
    EXPECT_EQ(panel.field()->placeholder(), QStringLiteral("Type a message, then Send."));
    EXPECT_TRUE(panel.finishes()->isVisible());
    EXPECT_FALSE(panel.shareButton()->isEnabled());
}

TEST(WritePanelTest, KeyedLettersAndTypingReachTheFieldAndTheModel) {
    PanelRig rig;
    rig.enterWrite();
    rig.letter(101, {1});
    EXPECT_EQ(rig.panel.field()->text(), QStringLiteral("E"));
    EXPECT_EQ(rig.write->model().text, QStringLiteral("E"));
    rig.panel.field()->setFocus();
    QTest::keyClicks(rig.panel.field(), QStringLiteral("a"));
    EXPECT_EQ(rig.write->model().text, QStringLiteral("Ea"));
    rig.panel.field()->undo();
    EXPECT_EQ(rig.write->model().text, QStringLiteral("E"));
    rig.panel.field()->undo();
    EXPECT_EQ(rig.write->model().text, QString()) << "the keyed letter is one step";
    rig.panel.field()->redo();
    // Keyed through the field, redone by undo: still a keyed message.
    rig.write->save();
    ASSERT_EQ(rig.library->items().size(), 1u);
    EXPECT_EQ(rig.library->items().front().source, LibrarySource::keyed);
}

TEST(WritePanelTest, DuringASendTheButtonStopsAndTheFieldIsReadOnly) {
    PanelRig rig;
    rig.enterWrite();
    rig.panel.modeButton(WriteMode::type)->click();
    rig.panel.field()->setFocus();
    QTest::keyClicks(rig.panel.field(), QStringLiteral("HI"));
    QTest::keyClick(rig.panel.field(), Qt::Key_Return);
    EXPECT_EQ(rig.write->model().text, QStringLiteral("HI")) << "Return sends in Type mode";
    ASSERT_TRUE(rig.write->isSending());
    EXPECT_TRUE(rig.panel.field()->isReadOnly());
    rig.scheduler.advance(0.3);
    ASSERT_TRUE(rig.write->model().sending);
    EXPECT_EQ(rig.panel.sendButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(rig.panel.field()->highlighted(), rig.write->model().sending);
    EXPECT_EQ(rig.panel.field()->spokenSending(), QStringLiteral("Sending H"));
    rig.panel.sendButton()->click();
    EXPECT_FALSE(rig.write->isSending());
    EXPECT_FALSE(rig.panel.field()->isReadOnly());
    EXPECT_EQ(rig.panel.sendButton()->text(), QStringLiteral("Send"));
    EXPECT_FALSE(rig.panel.field()->highlighted());
    EXPECT_FALSE(rig.panel.field()->spokenSending());
}

TEST(WritePanelTest, SaveTurnsIntoSavedAndClearFollowsTheKeyedCode) {
    PanelRig rig;
    rig.enterWrite();
    EXPECT_FALSE(rig.panel.clearButton()->isEnabled());
    rig.keyAt(true, 101);
    rig.keyAt(false, 101.1);
    EXPECT_EQ(rig.panel.statusLine()->text(), QStringLiteral("\u00B7"));
    EXPECT_TRUE(rig.panel.clearButton()->isEnabled()) << "a code is being keyed";
    rig.scheduler.advanceTo(102);
    ASSERT_EQ(rig.write->model().text, QStringLiteral("E"));
    EXPECT_TRUE(rig.panel.saveButton()->isEnabled());
    rig.panel.saveButton()->click();
    EXPECT_EQ(rig.panel.saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(rig.panel.saveButton()->isEnabled());
    rig.scheduler.advance(1.5);
    EXPECT_EQ(rig.panel.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(rig.library->items().size(), 1u);
    rig.panel.clearButton()->click();
    EXPECT_EQ(rig.panel.field()->text(), QString());
    EXPECT_FALSE(rig.panel.copyTextButton()->isEnabled());
}

TEST(WritePanelTest, TypingInKeyModeShowsSwitchedToType) {
    PanelRig rig;
    rig.enterWrite();
    ASSERT_TRUE(rig.write->typedInKeyMode());
    EXPECT_TRUE(rig.panel.statusLine()->isVisible());
    EXPECT_EQ(rig.panel.statusLine()->text(), QStringLiteral("Switched to Type"));
    rig.scheduler.advance(4.1);
    EXPECT_FALSE(rig.panel.statusLine()->isVisible());
}

TEST(WritePanelTest, TheSteppersStopAtTheirEnds) {
    PanelRig rig;
    rig.panel.modeButton(WriteMode::type)->click();
    QSpinBox* speed = rig.panel.sendSettings()->speedBox();
    QSpinBox* pitch = rig.panel.sendSettings()->pitchBox();
    EXPECT_EQ(speed->minimum(), 5);
    EXPECT_EQ(speed->maximum(), 40);
    EXPECT_EQ(pitch->minimum(), 400);
    EXPECT_EQ(pitch->maximum(), 1000);
    EXPECT_EQ(pitch->singleStep(), 10);
    speed->setValue(40);
    speed->stepUp();
    EXPECT_EQ(rig.settings->settings().instrument.timing.wpm, 40);
    pitch->setValue(400);
    pitch->stepDown();
    EXPECT_EQ(rig.settings->settings().sound.pitch(), 400);
    pitch->stepUp();
    EXPECT_EQ(rig.settings->settings().sound.pitch(), 410);
    EXPECT_EQ(pitch->text(), QStringLiteral("410 Hz"));
}

} // namespace
} // namespace kestrune::test
