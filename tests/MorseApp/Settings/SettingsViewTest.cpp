/*
 * Drives the settings form as a user would, with clicks, keys and slider moves, and compares its
 * widgets with the record in a real settings store. Data runs both ways: a control's change goes
 * into the store, and a change made in the store shows in the controls without being stored again.
 * The fixture holds the store, the key recorder and the view; a test usually prepares the record
 * first, then builds the form with make(), and counts publications from there. What the view
 * remembers itself, the last iambic mode picked, is checked apart from the record.
 */
#include "MorseApp/Settings/SettingsView.h"

#include "MorseWidgets/Theme.h"
#include "MorseApp/Settings/FormSection.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseApp/Settings/SliderRow.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseApp/Settings/SettingsTesting.h"
#include "Support/SettingsPrinters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Role = KeyRecorder::Role;

// The order of the members matters: they are destroyed in reverse, so the view goes before the
// recorder and the store it was built on.
struct SettingsViewTest : testing::Test {
    test::SettingsRig rig;
    KeyRecorder recorder;
    std::unique_ptr<SettingsView> view;

    // The form has to be shown, because a child of a hidden window reports isVisible() as false.
    // The publication count is cleared last, so a test counts what happens after the form is up.
    SettingsView& make() {
        view = std::make_unique<SettingsView>(rig.store, recorder, test::usKeyNames());
        view->show();
        rig.takePublished();
        return *view;
    }

    const AppSettings& settings() const { return rig.store.settings(); }

    // Changes the store directly, past the view, the way another part of the program would.
    void set(const std::function<void(AppSettings&)>& change) { rig.store.modify(change); }
};

TEST_F(SettingsViewTest, TheFormHasItsFourSectionsAt500PointsWide) {
    SettingsView& form = make();
    EXPECT_EQ(form.width(), 500);
    std::vector<std::string> headers;
    for (const FormSection* section : form.findChildren<FormSection*>()) {
        headers.push_back(section->header()->text().toStdString());
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Keying", "Speed", "Sound", "Finish"}));
    EXPECT_EQ(form.keyingSection()->footer()->text(), SettingsView::straightFooter());
    EXPECT_EQ(form.speed()->label()->text(), "18 WPM");
    EXPECT_EQ(form.effective()->label()->text(), "8 WPM");
    EXPECT_EQ(form.pitch()->label()->text(), "600 Hz");
    // The volume slider works in thousandths, so 500 stands for a volume of 0.5.
    EXPECT_EQ(form.volume()->value(), 500);
    EXPECT_EQ(form.finish()->currentText(), "Silver");
    EXPECT_EQ(form.finish()->count(), 7);
    EXPECT_EQ(form.finish()->itemData(5, Qt::AccessibleTextRole).toString(), "Signal Red");
    EXPECT_EQ(form.finish()->iconSize(), QSize(14, 14));
    EXPECT_EQ(form.recorderButton(Role::straight)->text(), "Space");
    EXPECT_EQ(rig.takePublished(), 0) << "showing the record stores nothing";
}

TEST_F(SettingsViewTest, TheKeyTypeRemembersTheIambicModePickedHereNotTheStoredOne) {
    set([](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::b); });
    SettingsView& form = make();
    EXPECT_EQ(form.keyType()->selected(), 1);
    EXPECT_EQ(form.iambic()->selected(), 1) << "the stored mode B";
    EXPECT_TRUE(form.iambicRow()->isVisible());
    EXPECT_FALSE(form.straightRow()->isVisible());
    EXPECT_EQ(form.keyingSection()->footer()->text(), SettingsView::paddlesFooter());

    // Straight keying carries no iambic mode, so the stored B is lost with this click. Going back
    // to paddles has to take the mode from the view's memory, which showing the stored B did not
    // change.
    form.keyType()->segment(0)->click();
    EXPECT_EQ(settings().instrument.keying, KeyingMode::makeStraight());
    EXPECT_TRUE(form.straightRow()->isVisible());
    EXPECT_FALSE(form.ditRow()->isVisible());
    form.keyType()->segment(1)->click();
    EXPECT_EQ(settings().instrument.keying, KeyingMode::makePaddles(IambicMode::a))
        << "the view's memory starts at A";

    // A pick in the iambic control goes both to the store and to the view's memory, so this time B
    // survives the round trip through the straight key.
    form.iambic()->segment(1)->click();
    EXPECT_EQ(settings().instrument.keying, KeyingMode::makePaddles(IambicMode::b));
    form.keyType()->segment(0)->click();
    EXPECT_EQ(form.iambic()->selected(), 1) << "hidden, it shows the remembered mode";
    form.keyType()->segment(1)->click();
    EXPECT_EQ(settings().instrument.keying, KeyingMode::makePaddles(IambicMode::b));
    EXPECT_EQ(form.lastIambic(), IambicMode::b);

    // The keyboard picks too: one stop, Left and Right.
    form.keyType()->setFocus();
    QTest::keyClick(form.keyType(), Qt::Key_Left);
    EXPECT_EQ(settings().instrument.keying, KeyingMode::makeStraight());
    // Left on the first segment stays there; it does not wrap round to the paddles.
    QTest::keyClick(form.keyType(), Qt::Key_Left);
    EXPECT_EQ(form.keyType()->selected(), 0) << "no choice before the first";
}

TEST_F(SettingsViewTest, LoweringTheSpeedPullsTheEffectiveSpeedDownAndBelowSevenSwitchesItOff) {
    set([](AppSettings& s) { s.instrument.timing = MorseTiming(18, 15); });
    SettingsView& form = make();
    EXPECT_TRUE(form.effectiveRow()->isVisible());
    // Lowering 18 to 12 leaves 15 too high, so the effective speed becomes 12 - 1 = 11, and its
    // slider's upper end has to follow to the same 11.
    form.speed()->slider()->setValue(12);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(12, 11));
    EXPECT_EQ(form.speed()->label()->text(), "12 WPM");
    EXPECT_EQ(form.effective()->label()->text(), "11 WPM");
    EXPECT_EQ(form.effective()->slider()->maximum(), 11);

    form.speed()->slider()->setValue(6);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(6));
    EXPECT_FALSE(form.effectiveRow()->isVisible());
    EXPECT_FALSE(form.farnsworth()->isChecked());
    EXPECT_FALSE(form.farnsworth()->isEnabled());
    // The click is sent although the switch is disabled, to show that Qt drops it and the record
    // keeps its speed of 6 with no effective speed.
    QTest::mouseClick(form.farnsworth(), Qt::LeftButton);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(6)) << "a disabled switch does nothing";

    // The keyboard moves the slider in whole steps across the range.
    form.speed()->slider()->setFocus();
    // The jump from 6 to 40 brings no effective speed back: once it is dropped below 7, the former
    // 11 is not remembered.
    QTest::keyClick(form.speed()->slider(), Qt::Key_End);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(40));
    QTest::keyClick(form.speed()->slider(), Qt::Key_Left);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(39));
    EXPECT_EQ(form.speed()->slider()->minimum(), 5);
}

TEST_F(SettingsViewTest, FarnsworthOnAt18ShowsTheEffectiveSpeedAt9From5To17) {
    set([](AppSettings& s) { s.instrument.timing = MorseTiming(18); });
    SettingsView& form = make();
    EXPECT_FALSE(form.effectiveRow()->isVisible());
    EXPECT_TRUE(form.farnsworth()->isEnabled());
    // Switching on starts at half the speed, 18 / 2 = 9, and the slider's range ends at 18 - 1 =
    // 17.
    QTest::mouseClick(form.farnsworth(), Qt::LeftButton);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(18, 9));
    EXPECT_TRUE(form.effectiveRow()->isVisible());
    EXPECT_EQ(form.effective()->label()->text(), "9 WPM");
    EXPECT_EQ(form.effective()->slider()->minimum(), 5);
    EXPECT_EQ(form.effective()->slider()->maximum(), 17);
    form.effective()->slider()->setValue(17);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(18, 17));
    form.effective()->slider()->setValue(3); // clamped by the slider itself
    EXPECT_EQ(settings().instrument.timing, MorseTiming(18, 5));
    // Switching off removes the effective speed from the record rather than setting it equal to
    // the speed.
    QTest::mouseClick(form.farnsworth(), Qt::LeftButton);
    EXPECT_EQ(settings().instrument.timing, MorseTiming(18));
}

TEST_F(SettingsViewTest, ThePitchSliderStoresOnlyMultiplesOfTen) {
    SettingsView& form = make();
    QSlider* slider = form.pitch()->slider();
    std::vector<double> stored;
    // The slider counts in tens of hertz, from 40 to 100, which makes 61 positions. A position is
    // thus a multiple of ten by construction, and no stored pitch needs rounding.
    for (int position = slider->minimum(); position <= slider->maximum(); ++position) {
        slider->setValue(position);
        stored.push_back(settings().sound.pitch());
    }
    ASSERT_EQ(stored.size(), 61U);
    EXPECT_EQ(stored.front(), 400);
    EXPECT_EQ(stored.back(), 1000);
    for (const double pitch : stored) {
        EXPECT_EQ(std::fmod(pitch, 10), 0) << pitch;
    }
    slider->setValue(62);
    EXPECT_EQ(settings().sound.pitch(), 620);
    EXPECT_EQ(form.pitch()->label()->text(), "620 Hz");
    // The value is divided by the step, rounded and multiplied back: 617 / 10 = 61.7 gives 62 and
    // so 620, while 614.9 gives 61 and so 610.
    EXPECT_EQ(SliderRow::snapped(617, 10), 620);
    EXPECT_EQ(SliderRow::snapped(615, 10), 620) << "halves away from zero";
    EXPECT_EQ(SliderRow::snapped(614.9, 10), 610);
    EXPECT_EQ(SliderRow::snapped(12.5, 1), 13);
}

TEST_F(SettingsViewTest, MuteDisablesTheVolumeRowButNotThePitch) {
    SettingsView& form = make();
    form.volume()->setValue(250);
    EXPECT_DOUBLE_EQ(settings().sound.volume(), 0.25);
    QTest::mouseClick(form.mute(), Qt::LeftButton);
    EXPECT_TRUE(settings().sound.muted());
    EXPECT_FALSE(form.volumeRow()->isEnabled());
    EXPECT_FALSE(form.volume()->isEnabled());
    EXPECT_TRUE(form.pitch()->isEnabled());
    // The row is disabled as well as dimmed in meaning: a click on the slider must leave the
    // stored 0.25 as it was, so that unmuting returns to the same volume.
    QTest::mouseClick(form.volume(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(settings().sound.volume(), 0.25) << "the muted row takes no input";
    form.pitch()->slider()->setValue(70);
    EXPECT_EQ(settings().sound.pitch(), 700);
    QTest::mouseClick(form.mute(), Qt::LeftButton);
    EXPECT_FALSE(settings().sound.muted());
    EXPECT_TRUE(form.volume()->isEnabled());
}

TEST_F(SettingsViewTest, ACaptureMovesBetweenRolesAndEndsWithTheKeyType) {
    set([](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::a); });
    SettingsView& form = make();
    int starts = 0;
    // Counts the signal that announces a capture, so that the test can tell that the first click
    // sent it exactly once.
    QObject::connect(&recorder, &KeyRecorder::starting, [&starts] { ++starts; });
    RecorderButton* dit = form.recorderButton(Role::dit);
    RecorderButton* dah = form.recorderButton(Role::dah);
    EXPECT_EQ(dit->text(), "Left Alt");
    EXPECT_EQ(dah->text(), "Right Alt");
    EXPECT_EQ(dit->toolTip(), "Click, then press the key to use");

    dit->click();
    EXPECT_EQ(recorder.recording(), Role::dit);
    EXPECT_EQ(starts, 1) << "the instrument lets go first";
    EXPECT_EQ(dit->text(), "Press a key");
    EXPECT_EQ(dit->accessibleName(), "Press a key");
    EXPECT_EQ(dit->toolTip(), "Press the key to use, or Esc to cancel");
    EXPECT_EQ(dit->palette().color(QPalette::ButtonText), Theme::secondaryLabel());

    // Pressing the other button during a capture moves it over directly. The first button must
    // fall back to its bound key and normal colour, since no key was pressed for it.
    dah->click();
    EXPECT_EQ(recorder.recording(), Role::dah) << "one role at a time";
    EXPECT_EQ(dit->text(), "Left Alt");
    EXPECT_EQ(dit->palette().color(QPalette::ButtonText), Theme::label());
    EXPECT_EQ(dah->text(), "Press a key");
    dah->click();
    EXPECT_EQ(recorder.recording(), std::nullopt) << "pressed again, it ends";
    EXPECT_EQ(dah->text(), "Right Alt");

    dit->click();
    // Choosing the straight key hides the dit row, so a capture left running would wait for a key
    // with no button on show to cancel it.
    form.keyType()->segment(0)->click();
    EXPECT_EQ(recorder.recording(), std::nullopt) << "the key type ends it";
    form.recorderButton(Role::straight)->click();
    EXPECT_EQ(recorder.recording(), Role::straight);
    // Called directly with the key already straight, choose() still ends the capture, so ending it
    // does not depend on the key type changing.
    form.choose(false, IambicMode::a);
    EXPECT_EQ(recorder.recording(), std::nullopt);

    // A key bound elsewhere (by a capture in the key input, say) shows at once.
    set([](AppSettings& s) { s.binding.straightKey = 36; });
    // Key code 36 is named Return by the US layout that make() hands to the view, so the text does
    // not depend on the machine's own layout.
    EXPECT_EQ(form.recorderButton(Role::straight)->text(), "Return");
    EXPECT_EQ(RecorderButton::look(false, "A"),
              (RecorderButton::Look{"A", "Click, then press the key to use", false}));
}

TEST_F(SettingsViewTest, AFinishChosenElsewhereShowsAtOnceAndOneChosenHereIsStored) {
    SettingsView& form = make();
    set([](AppSettings& s) { s.finish = QStringLiteral("red"); });
    EXPECT_EQ(form.finish()->currentText(), "Signal Red");
    // The record holds the short identifier kept as the item's data, not the name on show, so the
    // two are checked separately.
    EXPECT_EQ(form.finish()->currentData().toString(), "red");
    // A finish no finish has shows no choice.
    set([](AppSettings& s) { s.finish = QStringLiteral("gold"); });
    // An unknown identifier must clear the choice; leaving the former one selected would show
    // Signal Red for a record that says gold.
    EXPECT_EQ(form.finish()->currentIndex(), -1);

    rig.takePublished();
    form.finish()->setFocus();
    QTest::keyClick(form.finish(), Qt::Key_Down); // from no choice to the first
    QTest::keyClick(form.finish(), Qt::Key_Down);
    // The first key press selects the first finish and the second moves on to the next, whose
    // identifier is stored without the list being opened.
    EXPECT_EQ(settings().finish, "black");
    form.chooseFinish(QStringLiteral("alpine"));
    EXPECT_EQ(settings().finish, "alpine");
    EXPECT_EQ(form.finish()->currentText(), "Alpine Green");
}

TEST_F(SettingsViewTest, ChangesFromElsewhereShowWithoutTheViewStoringAnything) {
    SettingsView& form = make();
    set([](AppSettings& s) {
        s.instrument.timing = MorseTiming(25, 10);
        s.sound.setPitch(730);
        s.sound.setVolume(0.8);
        s.sound.setMuted(true);
        s.instrument.keying = KeyingMode::makePaddles(IambicMode::b);
    });
    // Setting a Qt slider from code emits the same valueChanged signal as a user's move. If the
    // view passed that on while refreshing, the count would rise above the one publication made by
    // the five changes together.
    EXPECT_EQ(rig.takePublished(), 1) << "the change itself, and no echo from the view";
    EXPECT_EQ(form.speed()->label()->text(), "25 WPM");
    EXPECT_EQ(form.effective()->label()->text(), "10 WPM");
    EXPECT_EQ(form.pitch()->label()->text(), "730 Hz");
    EXPECT_EQ(form.volume()->value(), 800);
    EXPECT_TRUE(form.mute()->isChecked());
    EXPECT_EQ(form.iambic()->selected(), 1);
    // B is on show because it is stored, but the memory stays at A, so a switch to straight and
    // back would store A.
    EXPECT_EQ(form.lastIambic(), IambicMode::a) << "only a pick in the view changes the memory";
}

TEST_F(SettingsViewTest, ARecordOutOfRangeShowsClampedAndIsNotWrittenUntilTheUserChangesIt) {
    AppSettings wild;
    wild.instrument.timing = MorseTiming(100, 99);
    rig.store.setSettings(wild);
    // The store writes after a delay. Its own write of this record must be done before the count
    // is taken, or it would later look like a write by the view.
    rig.settle();
    const int writes = rig.store.writes();
    SettingsView& form = make();
    // Waits once more, so that a delayed write caused by building the form would have happened
    // before the counts are compared.
    rig.settle();
    EXPECT_EQ(form.speed()->label()->text(), "40 WPM");
    EXPECT_EQ(form.speed()->slider()->value(), 40);
    EXPECT_FALSE(form.effectiveRow()->isVisible()) << "99 leaves no gap below 40";
    EXPECT_FALSE(form.farnsworth()->isChecked());
    EXPECT_EQ(rig.takePublished(), 0);
    EXPECT_EQ(rig.store.writes(), writes);
    // make() has already cleared the publication count, so the number of writes and the untouched
    // record are what show that building the form stored nothing.
    EXPECT_EQ(settings(), wild) << "shown clamped, kept as it is";

    AppSettings broken;
    broken.instrument.timing = MorseTiming(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity());
    rig.store.setSettings(broken);
    EXPECT_EQ(form.speed()->label()->text(), "15 WPM");
    EXPECT_FALSE(form.effectiveRow()->isVisible());
    // The one publication is the test's own setSettings(); replacing the record under an open form
    // adds none.
    EXPECT_EQ(rig.takePublished(), 1);

    // The user's first change stores a playable speed.
    QTest::keyClick(form.speed()->slider(), Qt::Key_Right);
    // The step starts from the 15 on show, not from the stored value that is no number, and gives
    // 15 + 1 = 16. The infinite effective speed is dropped in the same change.
    EXPECT_EQ(settings().instrument.timing, MorseTiming(16));
}

TEST_F(SettingsViewTest, TheKeyboardReachesEveryControlInFormOrder) {
    set([](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::a); });
    SettingsView& form = make();
    // Paddles bring in the iambic, dit and dah controls, and the default effective speed of 8
    // brings in its slider. The straight key's button is hidden and so must not appear.
    std::vector<QWidget*> want{form.keyType(),
                               form.iambic(),
                               form.recorderButton(Role::dit),
                               form.recorderButton(Role::dah),
                               form.speed()->slider(),
                               form.farnsworth(),
                               form.effective()->slider(),
                               form.pitch()->slider(),
                               form.volume(),
                               form.mute(),
                               form.finish()};
    std::vector<QWidget*> chain;
    QWidget* next = form.keyType();
    // Qt's focus chain is a ring that also holds labels, containers and hidden widgets, so the
    // walk keeps what the Tab key could stop at and ends on coming back to the key type. The limit
    // of 40 ends it if the collected chain grows without meeting that start again.
    do {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&form) && next->isEnabled()) {
            chain.push_back(next);
        }
        next = next->nextInFocusChain();
    } while (next != form.keyType() && chain.size() < 40);
    EXPECT_EQ(chain, want);
}

} // namespace
} // namespace kestrune
