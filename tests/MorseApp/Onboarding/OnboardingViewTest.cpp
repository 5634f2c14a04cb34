/*
 * Tests OnboardingView with no controller behind it. A model goes in through the constructor or
 * setModel, settings through setSettings, and the tests read back texts, accessible names, tape
 * colours and button titles. What the user does comes out through the Actions, which the fixture
 * turns into words in `calls`, so one comparison shows which actions ran, how often and in what
 * order. The last test checks the tape data without a view.
 */
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseWidgets/Keycap.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Onboarding/MakeItYoursSheet.h"
#include "MorseApp/Onboarding/OnboardingView.h"
#include "MorseApp/Onboarding/WelcomePieces.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

// Keeps the order of `buttons()`, which the tests also use to pick a button by index, and reads
// each text as it stands now, so a passing confirmation would be listed in place of the title.
QStringList titles(const OnboardingView& view) {
    QStringList shown;
    for (const QPushButton* button : view.buttons()) {
        shown << button->text();
    }
    return shown;
}

struct Views : testing::Test {
    FakeClock time{10};
    // Runs the view's timed changes, such as the return from "Copied" to "Copy Text", only when a
    // test advances it.
    FakeScheduler scheduler{time};
    AppSettings settings;
    std::vector<std::string> calls;

    // With `save` false onSave stays empty, which takes the Save button off the finale.
    // onShareImage is empty in both cases, which leaves its button there but disabled. The pitch
    // is cut to whole hertz before it is noted, so 800.0 becomes "pitch 800".
    OnboardingView::Actions actions(bool save = true) {
        // Keeps only the pointer to the name, so it must be given text that outlives the view, as
        // string literals do.
        auto note = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        OnboardingView::Actions made{
            .onContinue = note("continue"),
            .onSkip = note("skip"),
            .onStartOver = note("start over"),
            .onCopyText = note("copy"),
            .onSave = {},
            .onDone = note("done"),
            .onFinish =
                [this](const QString& id) { calls.push_back("finish " + id.toStdString()); },
            .onPaddles = [this](bool on) { calls.push_back(on ? "paddles" : "straight"); },
            .onPitch = [this](double hz) { calls.push_back("pitch " + std::to_string(int(hz))); },
            .onRecordKey = note("record"),
            .onShareImage = {},
        };
        if (save) {
            made.onSave = note("save");
        }
        return made;
    }

    // The settings are used as they stand at this call, so a test that wants another starting
    // pitch changes them first. The view's actions write to the fixture's `calls`; the caller owns
    // the view and lets it go before the fixture ends.
    std::unique_ptr<OnboardingView> view(const OnboardingModel& model, bool save = true) {
        auto made = std::make_unique<OnboardingView>(model, settings, false, actions(save),
                                                     scheduler.scheduler());
        made->resize(900, 420);
        made->show();
        return made;
    }
};

TEST_F(Views, TheRevealNamesTheKeyToHold) {
    auto shown = view(OnboardingModel::makeReveal(QStringLiteral("Space")));
    EXPECT_EQ(shown->keycap()->label(), QStringLiteral("Space"));
    EXPECT_EQ(shown->keyRow()->accessibleName(), QStringLiteral("Hold Space or press the knob"));
    EXPECT_EQ(titles(*shown), QStringList{QStringLiteral("Skip")});
    EXPECT_EQ(shown->dots().accessibleName(), QStringLiteral("Step 1 of 4"));
    QTest::mouseClick(shown->buttons().front(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"skip"});
    // Tab reaches it; a click leaves the focus, so Space keys the welcome after it.
    EXPECT_EQ(shown->buttons().front()->focusPolicy(), Qt::TabFocus);
}

TEST_F(Views, TheFirstLettersSayWhatToKeyAndColourTheCard) {
    struct Case {
        QChar letter;
        bool retry;
        QString title;
        QString hint;
    };
    const std::vector<Case> cases{
        {u'E', false, "E is one dit.", "Tap the key once, along with the faint mark on the tape."},
        {u'E', true, "Almost. Try E again.",
         "Tap the key once, along with the faint mark on the tape."},
        {u'T', false, "T is one dah.",
         "Now hold the key a little longer, along with the faint mark."},
    };
    auto shown = view(OnboardingModel::makeFirstLetter(u'E', false));
    // All rows run on one view, so each also checks the change from the row before. The last row
    // leaves the view at T, which the checks of the card below depend on.
    for (const Case& c : cases) {
        shown->setModel(OnboardingModel::makeFirstLetter(c.letter, c.retry));
        EXPECT_EQ(shown->letterTitle()->text(), c.title);
        EXPECT_EQ(shown->letterHint()->text(), c.hint);
        // current() counts from 0 while the spoken step counts from 1: the reveal is step 1 and
        // SOS step 3, so the letters between them are at index 1.
        EXPECT_EQ(shown->dots().current(), 1);
    }
    const BleedingTapeModel& card = shown->firstLetters()->tape().model();
    // Index 0 is E, already keyed and drawn in ink; index 1 is T, the one to key, in the accent
    // colour and still with its faint mark.
    EXPECT_EQ(card.letterColors.at(0), Theme::ink());
    EXPECT_EQ(card.letterColors.at(1), Theme::accent());
    EXPECT_EQ(card.faint, (std::set<int>{1}));
    EXPECT_EQ(shown->firstLetters()->accessibleName(),
              QStringLiteral("E keyed. T, one dah, to key"));
    // While E is asked for, neither letter has been keyed, so both keep their faint marks.
    EXPECT_EQ(FirstLetters::tapeModel(u'E').faint, (std::set<int>{0, 1}));
}

TEST_F(Views, SOSShowsItsProgressAndTheLetterToKeyAgain) {
    auto shown = view(OnboardingModel::makeSos(1, std::nullopt));
    EXPECT_EQ(shown->sosLine()->text(),
              QStringLiteral("Now SOS. Key along with the faint marks on the tape."));
    const BleedingTapeModel& tape = shown->messageTape()->model();
    // With one letter keyed, the three places show the three states: S done in ink, O next in the
    // accent colour, the last S pale. The faint marks stay on the two that are not keyed yet.
    EXPECT_EQ(tape.letterColors.at(0), Theme::ink());
    EXPECT_EQ(tape.letterColors.at(1), Theme::accent());
    EXPECT_EQ(tape.letterColors.at(2), QColor::fromRgbF(0, 0, 0, 0.18));
    EXPECT_EQ(tape.faint, (std::set<int>{1, 2}));
    EXPECT_EQ(shown->messageTape()->accessibleName(), QStringLiteral("SOS, 1 of 3 letters keyed"));
    EXPECT_EQ(shown->dots().accessibleName(), QStringLiteral("Step 3 of 4"));
    EXPECT_EQ(titles(*shown), (QStringList{"Start Over", "Skip"}));
    // The count stays at 1; the letter in the second argument is what turns the line into a retry.
    shown->setModel(OnboardingModel::makeSos(1, QStringLiteral("O")));
    EXPECT_EQ(shown->sosLine()->text(), QStringLiteral("Almost. Try O again."));
}

TEST_F(Views, TheFinaleOffersCopySaveAndContinueAndConfirmsForAMoment) {
    auto shown = view(OnboardingModel::makeFinale());
    EXPECT_EQ(shown->dots().accessibleName(), QStringLiteral("Step 3 of 4"));
    EXPECT_EQ(titles(*shown), (QStringList{"Copy Text", "Save", "Share Tape Image", "Continue"}));
    // Sharing is not wired yet: its button waits, disabled.
    EXPECT_FALSE(shown->buttons()[2]->isEnabled());

    QTest::mouseClick(shown->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(shown->buttons()[0]->text(), QStringLiteral("Copied"));
    // The two clicks are one second apart to show that each button has its own timer. At 1.41
    // seconds after its click Copy Text is back, while Save, only 0.41 seconds after its own,
    // still confirms; one more second brings it back as well.
    scheduler.advance(1.0);
    QTest::mouseClick(shown->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(shown->buttons()[1]->text(), QStringLiteral("Saved"));
    scheduler.advance(0.41);
    EXPECT_EQ(shown->buttons()[0]->text(), QStringLiteral("Copy Text"));
    EXPECT_EQ(shown->buttons()[1]->text(), QStringLiteral("Saved"));
    scheduler.advance(1.0);
    EXPECT_EQ(shown->buttons()[1]->text(), QStringLiteral("Save"));

    // Return presses Continue.
    QApplication::setActiveWindow(shown.get());
    QTest::keyClick(shown.get(), Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<std::string>{"copy", "save", "continue"}));

    // A missing save action removes the button, while a missing share action only disables it.
    auto bare = view(OnboardingModel::makeFinale(), false);
    EXPECT_EQ(titles(*bare), (QStringList{"Copy Text", "Share Tape Image", "Continue"}));
}

TEST_F(Views, TheSheetShowsTheKeyThePickerAndThePitchAndReportsEachChoice) {
    // The text rounds to the nearest whole hertz: 612.5 shows as 613, and 612.4 further down as
    // 612.
    settings.sound.setPitch(612.5);
    auto shown = view(OnboardingModel::makeMakeItYours());
    EXPECT_EQ(titles(*shown), (QStringList{"Skip", "Done"}));
    MakeItYoursSheet& sheet = *shown->sheet();
    EXPECT_EQ(sheet.pitchText()->text(), QStringLiteral("613 Hz"));
    EXPECT_EQ(sheet.pitchSlider()->minimum(), 400);
    EXPECT_EQ(sheet.pitchSlider()->maximum(), 1000);
    EXPECT_EQ(sheet.keycap()->label(), QStringLiteral("Space"));
    EXPECT_FALSE(sheet.keyButton()->isHidden());
    EXPECT_EQ(sheet.keycap()->size(), sheet.keycap()->sizeHint()) << "the whole cap shows";
    EXPECT_EQ(sheet.keyPicker()->selected(), 0);
    EXPECT_TRUE(shown->keysHint()->isHidden());
    // Starts the record from nothing, so that the comparison of all calls below covers only the
    // choices made from here on.
    calls.clear();

    sheet.keyButton()->click();
    // The click only reports the wish to record. The sheet shows the recording once it is told
    // through setRecording, as it is here by hand.
    shown->setRecording(true);
    EXPECT_EQ(sheet.keycap()->label(), QStringLiteral("Press a key"));
    // graphicsEffect() returns the base class, so the cast relies on the keycap carrying an
    // opacity effect. The cap is dimmed to 0.7 while it waits for a key.
    EXPECT_DOUBLE_EQ(
        static_cast<QGraphicsOpacityEffect*>(sheet.keycap()->graphicsEffect())->opacity(), 0.7);
    shown->setRecording(false);
    EXPECT_DOUBLE_EQ(
        static_cast<QGraphicsOpacityEffect*>(sheet.keycap()->graphicsEffect())->opacity(), 1.0);

    // Segment 0 is the straight key and segment 1 the paddles.
    sheet.keyPicker()->segment(1)->click();
    // Showing the stored settings reports nothing back.
    settings.instrument.keying = KeyingMode::makePaddles(IambicMode::a);
    settings.sound.setPitch(612.4);
    // This moves the picker and the pitch from outside. Had either reported back, a second
    // "paddles" or a "pitch 612" would stand in the list compared below.
    shown->setSettings(settings);
    EXPECT_TRUE(sheet.keyButton()->isHidden());
    EXPECT_EQ(sheet.keyPicker()->selected(), 1);
    EXPECT_EQ(sheet.pitchText()->text(), QStringLiteral("612 Hz"));
    // The paddles' Alt keys are ones a desktop may take: the bar says where to change them.
    EXPECT_FALSE(shown->keysHint()->isHidden());
    EXPECT_TRUE(shown->keysHint()->text().contains(QStringLiteral("Left Alt")));
    // Said on the sheet's step only.
    shown->setModel(OnboardingModel::makeFinale());
    EXPECT_TRUE(shown->keysHint()->isHidden());
    shown->setModel(OnboardingModel::makeMakeItYours());
    EXPECT_FALSE(shown->keysHint()->isHidden());
    sheet.keyPicker()->segment(0)->click();
    sheet.pitchSlider()->setValue(800);
    EXPECT_EQ(calls, (std::vector<std::string>{"record", "paddles", "straight", "pitch 800"}));

    QApplication::setActiveWindow(shown.get());
    QTest::keyClick(shown.get(), Qt::Key_Return);
    EXPECT_EQ(calls.back(), "done");
}

TEST(WelcomeTapes, TheFinaleTapeAlwaysPrintsSOSWithItsCodes) {
    ASSERT_EQ(FinaleTape::faces().size(), 3u);
    for (const GlyphFace& face : FinaleTape::faces()) {
        // The label must be in the Morse table, since the lookup is dereferenced unchecked.
        EXPECT_EQ(face.code, *MorseTable::code(face.label));
    }
    EXPECT_EQ(FinaleTape::faces()[1].label, QStringLiteral("O"));
    EXPECT_TRUE(FinaleTape::model().printsLabels);
    // The space in the text takes a face of its own at index 1, with no label to print.
    EXPECT_EQ(welcomeFaces(QStringLiteral("A B"))[1].label, QString());
}

} // namespace
} // namespace kestrune::test
