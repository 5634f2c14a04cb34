/*
 * Plays the welcome flow from start to end on an OnboardingRig, which supplies the key, the
 * navigator, the stores and a scheduler moved by hand, so long waits cost no time. Going to the
 * onboarding place starts the controller; keyed letters then carry its model from the reveal
 * through E, T and S-O-S to the finale, and a call leads on to the last sheet. Along the way the
 * controller sends ghosts to the machine, tells the instrument what to expect and stores the hand
 * unit found in the first S. Closing the flow or going elsewhere marks it done and gives the
 * user's own keying back.
 */
#include "OnboardingRig.h"

#include "MorseApp/Instrument/MachinePage.h"
#include "MorseCore/ShareTape.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune::test {
namespace {

using Kind = OnboardingModel::Kind;

// The lookup's result is dereferenced unchecked, so the letter must be one the table has a code
// for.
MorseCode code(QChar letter) {
    return *MorseTable::code(QString(letter));
}

TEST(Onboarding, FromTheRevealThroughTheLettersAndSOSToTheFinaleWithGhostsAndACalibration) {
    OnboardingRig rig;
    // Building the rig starts nothing; the flow begins when the navigator goes to its place.
    ASSERT_FALSE(rig.onboarding->active());
    rig.navigator.go(Place::makeOnboarding());
    EXPECT_TRUE(rig.onboarding->active());
    EXPECT_EQ(rig.model(), OnboardingModel::makeReveal(QStringLiteral("Space")));
    EXPECT_EQ(rig.instrument.page().framing(), Framing::hero);

    // A bounce stays on the reveal; a real press leaves it, and its own letter is not judged.
    rig.press(0.005);
    // Long enough for a letter to have ended, so a late reaction to the 5 ms press would show
    // here.
    rig.scheduler.advance(3);
    EXPECT_EQ(rig.model().kind, Kind::reveal);
    rig.press(0.05);
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', false));
    EXPECT_EQ(rig.instrument.page().framing(), Framing::tape);
    rig.scheduler.advance(3);
    // One short press could be read as the very E now asked for. After three seconds the model
    // still asks for E, which shows that the press that left the reveal was not taken as an
    // answer.
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', false));
    ASSERT_FALSE(rig.sent(MachineCommand::Kind::ghost).empty());
    // The ghost's unit follows the instrument's present hand unit and passes through ghostUnit,
    // which holds it to the range a ghost may have.
    const double firstUnit = MachineCommand::ghostUnit(rig.instrument.handUnit());
    EXPECT_EQ(rig.sent(MachineCommand::Kind::ghost).back(),
              MachineCommand::ghost(code(u'E'), firstUnit, QStringLiteral("E")));
    ASSERT_TRUE(rig.instrument.expected());
    // The instrument is told both the code to expect and how patient to be; the extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*rig.instrument.expected(),
              (Expectation{code(u'E'), OnboardingController::patience}));

    rig.key(u'E');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'T', false));
    rig.key(u'T');
    // The first argument is the position in S-O-S, from 0 to 2; the second names the letter to ask
    // for again after a miss and is empty as long as there was none.
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(0, std::nullopt));
    // The first S is the calibration run, drawn at 0.15 s.
    EXPECT_EQ(rig.sent(MachineCommand::Kind::ghost).back(),
              MachineCommand::ghost(code(u'S'), 0.15, QStringLiteral("S")));

    rig.key(u'S');
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(1, std::nullopt));
    const std::optional<double> calibrated = rig.progress->progress().handUnit();
    ASSERT_TRUE(calibrated);
    // The calibration has to find the unit at which the rig keys, about 0.12 s, and not the 0.15 s
    // at which the ghost was drawn.
    EXPECT_NEAR(*calibrated, 0.12, 0.02);
    // From O onwards the ghost is drawn at the learner's own unit, now that the first S has
    // supplied one.
    EXPECT_EQ(rig.sent(MachineCommand::Kind::ghost).back(),
              MachineCommand::ghost(code(u'O'),
                                    MachineCommand::ghostUnit(rig.instrument.handUnit()),
                                    QStringLiteral("O")));
    rig.key(u'O');
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(2, std::nullopt));
    // Ghosts may have been cleared earlier in the flow, so the count is taken here and the finale
    // must add exactly one.
    const std::size_t clears = rig.sent(MachineCommand::Kind::clearGhost).size();
    rig.key(u'S');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFinale());
    EXPECT_EQ(rig.sent(MachineCommand::Kind::clearGhost).size(), clears + 1);
    // At the finale no letter is awaited, so the instrument must not go on reading the key with
    // one in mind.
    EXPECT_FALSE(rig.instrument.expected());
    ASSERT_TRUE(rig.progress->progress().handUnit());
    EXPECT_NEAR(*rig.progress->progress().handUnit(), 0.12, 0.02);
    EXPECT_FALSE(rig.progress->progress().onboardingDone) << "done only once the flow ends";

    // Letters at the finale change nothing.
    rig.key(u'E');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFinale());

    rig.onboarding->showMakeItYours();
    EXPECT_EQ(rig.model(), OnboardingModel::makeMakeItYours());
    EXPECT_EQ(rig.instrument.page().framing(), Framing::hero);
    // The finale shares dot 2 with S-O-S, so the five kinds of step map onto four dots, numbered 0
    // to 3.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 3}),
              (std::vector<int>{OnboardingModel::makeReveal({}).dot(),
                                OnboardingModel::makeFirstLetter(u'E', false).dot(),
                                OnboardingModel::makeSos(0, {}).dot(),
                                OnboardingModel::makeFinale().dot(),
                                OnboardingModel::makeMakeItYours().dot()}));
}

TEST(Onboarding, AMissRedrawsTheSameGhostWithClearPaperFirstAndKeepsWhatWasKeyed) {
    OnboardingRig rig;
    rig.instrument.apply(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight()));
    rig.navigator.go(Place::makeOnboarding());
    rig.press(0.05);
    // Kept to compare with the redrawn ghost: both the letter and the unit have to be the same
    // after a miss.
    const MachineCommand ghostE = rig.sent(MachineCommand::Kind::ghost).back();

    // T when E is asked.
    rig.machine->clear();
    // The machine's record was emptied just before, so the first ghost found below is the redraw
    // and not the original drawing.
    rig.key(u'T');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', true));
    const std::vector<MachineCommand> commands = rig.machine->commands();
    const auto ghost =
        std::ranges::find(commands, MachineCommand::Kind::ghost, &MachineCommand::kind);
    ASSERT_NE(ghost, commands.end());
    EXPECT_EQ(*ghost, ghostE) << "the same ghost at the same unit";
    // Searches only what was sent before the ghost. If no feed is there, find_if returns the
    // ghost's own position and the expectation below fails.
    const auto feed = std::find_if(commands.begin(), ghost, [](const MachineCommand& command) {
        return command.kind == MachineCommand::Kind::feed;
    });
    EXPECT_NE(feed, ghost) << "clear paper is fed before the ghost";

    // A letter with no glyph is a miss too.
    rig.keyPresses({0.12, 0.12, 0.12, 0.12, 0.12, 0.12, 0.12, 0.12, 0.12}, 0.12);
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', true));
    // The first E is right and moves on to T without a miss; the second is wrong there, so T is
    // asked again with its flag set.
    rig.key(u'E');
    rig.key(u'E');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'T', true));
    rig.key(u'T');
    // The miss flagged at T does not follow into S-O-S, which starts with none.
    ASSERT_EQ(rig.model(), OnboardingModel::makeSos(0, std::nullopt));

    // O first in SOS: S is asked again, nothing was taken.
    rig.key(u'S');
    // T is keyed where O is wanted. The position stays at 1, so the S already taken is kept, and
    // the model names O, the letter asked for, and not the T that was keyed.
    rig.key(u'T');
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(1, QStringLiteral("O")));
    rig.key(u'O');
    // The right letter moves on and removes the mention of the miss.
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(2, std::nullopt));

    // Start Over begins SOS again with an empty session tape and the calibration ghost.
    rig.onboarding->startOver();
    // Called with two letters already taken, Start Over goes back to the first S, not to the
    // reveal or to E and T.
    EXPECT_EQ(rig.model(), OnboardingModel::makeSos(0, std::nullopt));
    EXPECT_TRUE(rig.instrument.sessionTape().marks.empty());
    EXPECT_EQ(rig.sent(MachineCommand::Kind::ghost).back(),
              MachineCommand::ghost(code(u'S'), 0.15, QStringLiteral("S")));
}

TEST(Onboarding, AHandUnitOfTheCalibrationIsStoredWithinItsRangeHoweverTheSIsKeyed) {
    struct Case {
        const char* name;
        std::vector<double> presses;
        double gap;
    };
    // Press lengths and the gap between them, in seconds. The slow case would give a unit well
    // above the upper bound of 0.4 and the fast one a unit below 0.03, so both test the limits;
    // the uneven one mixes a short, a long and a middling press.
    const std::vector<Case> cases{
        {"uneven", {0.05, 0.3, 0.12}, 0.2},
        {"far too fast", {0.012, 0.012, 0.012}, 0.012},
        {"far too slow", {0.9, 0.9, 0.9}, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingRig rig;
        rig.navigator.go(Place::makeOnboarding());
        // Goes through the reveal, E and T in the rig's normal hand, so that the odd presses fall
        // on the calibration's S and nowhere else.
        rig.press(0.05);
        rig.key(u'E');
        rig.key(u'T');
        ASSERT_EQ(rig.model(), OnboardingModel::makeSos(0, std::nullopt));
        rig.keyPresses(c.presses, c.gap);
        // Three presses make the calibration's S, whatever their lengths.
        EXPECT_EQ(rig.model(), OnboardingModel::makeSos(1, std::nullopt));
        const std::optional<double> stored = rig.progress->progress().handUnit();
        ASSERT_TRUE(stored);
        // Later ghosts are drawn from this value, so even a hopeless S must leave a usable unit
        // behind.
        EXPECT_GE(*stored, 0.03);
        EXPECT_LE(*stored, 0.4);
        // The next ghost is drawn at the calibrated hand, held to the ghost's range.
        const MachineCommand ghost = rig.sent(MachineCommand::Kind::ghost).back();
        EXPECT_EQ(ghost, MachineCommand::ghost(code(u'O'),
                                               MachineCommand::ghostUnit(rig.instrument.handUnit()),
                                               QStringLiteral("O")));
    }
    // Finite values are brought to the nearest bound: 0.5 becomes 0.4 and 0.001 becomes 0.03. A
    // value that is not a number, or is infinite, has no sensible nearest bound and gives nothing
    // to store.
    EXPECT_EQ(OnboardingController::storedHandUnit(0.5), 0.4);
    EXPECT_EQ(OnboardingController::storedHandUnit(0.001), 0.03);
    EXPECT_EQ(OnboardingController::storedHandUnit(std::nan("")), std::nullopt);
    EXPECT_EQ(OnboardingController::storedHandUnit(INFINITY), std::nullopt);
}

TEST(Onboarding, SkipFromEveryStepEndsTheFlowGoesHomeAndGivesBackTheUsersKeying) {
    using Reach = std::function<void(OnboardingRig&)>;
    // Each entry takes a rig standing at the reveal and keys it to the named step; the first does
    // nothing because the flow is already there.
    const std::vector<std::pair<const char*, Reach>> steps{
        {"reveal", [](OnboardingRig&) {}},
        {"first letter E", [](OnboardingRig& rig) { rig.press(0.05); }},
        {"first letter T",
         [](OnboardingRig& rig) {
             rig.press(0.05);
             rig.key(u'E');
         }},
        {"sos",
         [](OnboardingRig& rig) {
             rig.press(0.05);
             rig.key(u'E');
             rig.key(u'T');
             rig.key(u'S');
         }},
        {"finale",
         [](OnboardingRig& rig) {
             rig.press(0.05);
             rig.key(u'E');
             rig.key(u'T');
             // The controller's own letters are S, O and S, so keying them in turn after T ends at
             // the finale.
             for (const QChar letter : OnboardingController::letters) {
                 rig.key(letter);
             }
         }},
        {"make it yours",
         [](OnboardingRig& rig) {
             rig.press(0.05);
             rig.key(u'E');
             rig.key(u'T');
             for (const QChar letter : OnboardingController::letters) {
                 rig.key(letter);
             }
             rig.onboarding->showMakeItYours();
         }},
    };
    for (const auto& [name, reach] : steps) {
        SCOPED_TRACE(name);
        // Built anew for each step, since closing the flow marks onboarding as done and changes
        // the keying.
        OnboardingRig rig;
        // A user of the paddles keys the welcome with the straight key, and gets them back.
        rig.settings->modify([](AppSettings& settings) {
            settings.instrument.keying = KeyingMode::makePaddles(IambicMode::b);
        });
        rig.navigator.go(Place::makeOnboarding());
        // The instrument is switched to the straight key for the length of the flow, although the
        // user's settings ask for paddles.
        EXPECT_FALSE(rig.instrument.settings().keying.isPaddles());
        reach(rig);
        // A recording left running is part of the test: closing has to stop it as well, at
        // whichever step the user skips.
        rig.recorder.setRecording(KeyRecorder::Role::straight);
        const OnboardingModel before = rig.model();
        rig.onboarding->close();
        EXPECT_FALSE(rig.onboarding->active());
        EXPECT_EQ(rig.navigator.place(), Place::makeHome());
        EXPECT_TRUE(rig.progress->progress().onboardingDone);
        // The exact paddle mode, b, has to come back, not merely some paddles.
        EXPECT_EQ(rig.instrument.settings().keying, KeyingMode::makePaddles(IambicMode::b));
        EXPECT_FALSE(rig.instrument.expected());
        EXPECT_FALSE(rig.recorder.recording());
        EXPECT_EQ(rig.model(), before) << "the model stays until the next start";
        // Written after the debounce.
        rig.scheduler.advance(1);
        // Reads the file itself, because the value in memory would look right even if it had never
        // been written.
        QFile file(rig.progress->filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\"onboardingDone\": true"));
        // Holds for the finale and the last sheet too, where an S-O-S has been keyed but not
        // saved.
        EXPECT_EQ(rig.library->items().size(), 0u) << "nothing saved without Save";
    }
}

TEST(Onboarding, LeavingByAnotherPlaceEndsItAndShowWelcomeStartsAgainAtTheReveal) {
    OnboardingRig rig;
    rig.navigator.go(Place::makeOnboarding());
    rig.press(0.05);
    rig.key(u'E');
    rig.navigator.go(Place::makeLearn(LearnTab::reference));
    EXPECT_FALSE(rig.onboarding->active());
    // Going to another place counts as finishing, just like Skip, even though the flow had got no
    // further than T.
    EXPECT_TRUE(rig.progress->progress().onboardingDone);

    rig.navigator.go(Place::makeOnboarding());
    // Being done does not lock the welcome: going to its place starts it again from the reveal.
    EXPECT_TRUE(rig.onboarding->active());
    EXPECT_EQ(rig.model(), OnboardingModel::makeReveal(QStringLiteral("Space")));
    // Going to the onboarding place again while it runs does not start it over.
    rig.press(0.05);
    rig.navigator.go(Place::makeOnboarding());
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', false));
}

TEST(Onboarding, MashedKeysLeaveTheRevealOnceAndDoNotBendHowTheNextTryIsRead) {
    OnboardingRig rig;
    rig.navigator.go(Place::makeOnboarding());
    // A burst of presses and releases, as a learner hammering the key would.
    double t = rig.time.now() + 0.05;
    // A press every 0.05 s, held for 0.02, 0.03 or 0.04 s in turn, which leaves gaps of 0.03, 0.02
    // or 0.01 s. Such gaps are too short to end a letter, so the presses run together.
    for (int k = 0; k < 12; ++k) {
        rig.keyAt(true, t);
        rig.keyAt(false, t + 0.02 + 0.01 * (k % 3));
        t += 0.05;
    }
    // The letter is judged once the key has been quiet for long enough; these five seconds let
    // that happen.
    rig.scheduler.advance(5);
    // The first press left the reveal; the rest made a letter of no glyph, a miss.
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', true));
    // Counts over all the models published, so leaving the reveal a second time would be noticed
    // even if the final state were right.
    EXPECT_EQ(std::ranges::count(rig.models, OnboardingModel::makeFirstLetter(u'E', false)), 1);
    // No key for minutes: nothing moves on by itself.
    rig.scheduler.advance(300);
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'E', true));
    // The mashing does not bend how the next try is read: a steady E is an E.
    rig.key(u'E');
    EXPECT_EQ(rig.model(), OnboardingModel::makeFirstLetter(u'T', false));
}

TEST(Onboarding, SavesTheKeyedSOSOnceAsAWelcomeMessageWithItsTape) {
    OnboardingRig rig;
    // Nothing has been started or keyed yet, so there is no item and no id to return.
    EXPECT_EQ(rig.onboarding->save(), std::nullopt) << "not before the finale";
    rig.keyToFinale();
    ASSERT_EQ(rig.model(), OnboardingModel::makeFinale());
    // An empty timing means that the tape holds the learner's own keying; it is filled in when a
    // machine-made tape takes its place.
    EXPECT_FALSE(rig.onboarding->finaleTape().timing) << "the keyed SOS reads as SOS";

    const std::optional<QUuid> id = rig.onboarding->save();
    ASSERT_TRUE(id);
    const QDateTime first = rig.wall;
    // Moves the wall clock by a minute between the two saves, so that created and modified can be
    // told apart: the first must keep the earlier time, the second take the later one.
    rig.wall = rig.wall.addSecs(60);
    EXPECT_EQ(rig.onboarding->save(), id) << "a second Save replaces the same item";
    ASSERT_EQ(rig.library->items().size(), 1u);
    const LibraryItem& item = rig.library->items().front();
    EXPECT_EQ(item.id, *id);
    EXPECT_EQ(item.kind, LibraryKind::message);
    EXPECT_EQ(item.source, LibrarySource::welcome);
    EXPECT_EQ(item.name, QStringLiteral("SOS"));
    EXPECT_EQ(item.text, QStringLiteral("SOS"));
    EXPECT_EQ(item.created, first);
    EXPECT_EQ(item.modified, rig.wall);
    EXPECT_EQ(ShareTape::text(item.tape), QStringLiteral("SOS"));
    // Three marks for each of S, O and S. The press that left the reveal and the practice E and T
    // are therefore not part of the saved tape.
    EXPECT_EQ(item.tape.marks.size(), 9u);
    EXPECT_FALSE(item.timing);

    rig.scheduler.advance(1);
    // Looks at the folder after the delayed write: two saves of one item must leave one file.
    EXPECT_EQ(QDir(rig.library->folder()).entryList({QStringLiteral("*.json")}, QDir::Files).size(),
              1);

    const std::optional<OnboardingController::ShareSubject> subject =
        rig.onboarding->shareSubject();
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->name, QStringLiteral("SOS"));
    EXPECT_EQ(ShareTape::text(subject->tape), QStringLiteral("SOS"));

    rig.onboarding->copyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SOS"));

    // After the flow, Save does nothing; the welcome again saves a new item.
    rig.onboarding->close();
    // The finale's tape is no longer on offer once the flow has ended, for saving or for sharing.
    EXPECT_EQ(rig.onboarding->save(), std::nullopt);
    EXPECT_FALSE(rig.onboarding->shareSubject());
    rig.keyToFinale();
    const std::optional<QUuid> second = rig.onboarding->save();
    ASSERT_TRUE(second);
    // The id is remembered for one run of the flow, so a second welcome adds an item and leaves
    // the first one alone.
    EXPECT_NE(*second, *id);
    EXPECT_EQ(rig.library->items().size(), 2u);
}

TEST(Onboarding, SavesAMachineSOSWhenTheKeyingDidNotReadAsSOS) {
    OnboardingRig rig;
    rig.keyToFinale();
    ASSERT_EQ(rig.model(), OnboardingModel::makeFinale());
    // The session tape now holds more than SOS.
    rig.key(u'E');
    // The extra E does not move the model on from the finale, but it does go onto the session
    // tape, which then no longer reads as SOS.
    const OnboardingController::FinaleTape finale = rig.onboarding->finaleTape();
    ASSERT_TRUE(finale.timing);
    // The replacement is keyed at the user's own timing from the settings, and the saved item
    // records that timing, where a hand-keyed one has none.
    EXPECT_EQ(*finale.timing, rig.settings->settings().instrument.timing);
    EXPECT_EQ(ShareTape::text(finale.tape), QStringLiteral("SOS"));
    ASSERT_TRUE(rig.onboarding->save());
    EXPECT_EQ(rig.library->items().front().timing, finale.timing);
}

TEST(Onboarding, TheFinaleTapeShortensLongSilencesToOneWordGap) {
    OnboardingRig rig;
    rig.navigator.go(Place::makeOnboarding());
    rig.press(0.05);
    rig.key(u'E');
    rig.key(u'T');
    rig.key(u'S');
    rig.scheduler.advance(20); // a long pause between S and O
    rig.key(u'O');
    rig.key(u'S');
    ASSERT_EQ(rig.model(), OnboardingModel::makeFinale());
    const SessionTape tape = rig.onboarding->finaleTape().tape;
    // The bound below scales with the hand that keyed the tape, so the unit is taken from the same
    // session.
    const double unit = *rig.instrument.sessionTape().handUnit();
    ASSERT_EQ(tape.marks.size(), 9u);
    // The pause alone lasted 20 s, so a span under 10 s from first mark to last is possible only
    // if the silence was shortened.
    EXPECT_LT(tape.marks.back().start - tape.marks.front().start, 10);
    for (std::size_t k = 1; k < tape.marks.size(); ++k) {
        // Start of this mark minus the end of the one before it. For k = 3 this is the gap between
        // S and O, where the long pause was.
        const double silence =
            tape.marks[k].start - (tape.marks[k - 1].start + tape.marks[k - 1].duration);
        // The limit is 10.5 units but no less than one second: a unit of 0.12 s allows 1.26 s, and
        // below about 0.095 s the one second applies. The tiny addition absorbs rounding in the
        // sums.
        EXPECT_LE(silence, std::max(10.5 * unit, 1.0) + 1e-9) << k;
    }
}

TEST(Onboarding, AWindowClosedHalfWayLeavesNothingSavedAndTheNextStartBeginsAgain) {
    // Declared outside the inner block so that the folder outlives the first rig and the second
    // can read what it wrote.
    QTemporaryDir shared;
    {
        OnboardingRig rig(shared.path());
        rig.navigator.go(Place::makeOnboarding());
        rig.press(0.05);
        rig.key(u'E');
        rig.key(u'T');
        rig.key(u'S');
        rig.key(u'O');
        // The process ends here: the stores flush at quit, the controller goes with it.
        rig.progress->flush();
        rig.library->flush();
    }
    OnboardingRig next(shared.path());
    // Unlike going to another place, being destroyed in the middle of the flow does not count as
    // finishing, one S short of the finale.
    EXPECT_FALSE(next.progress->progress().onboardingDone);
    EXPECT_TRUE(next.library->items().empty());
    EXPECT_TRUE(next.progress->progress().handUnit()) << "the calibration is kept";
    next.navigator.go(Place::makeOnboarding());
    EXPECT_EQ(next.model(), OnboardingModel::makeReveal(QStringLiteral("Space")));
}

TEST(Onboarding, TheSheetsSettersWriteTheSettingsWithinTheirRanges) {
    OnboardingRig rig;
    rig.keyToFinale();
    rig.onboarding->showMakeItYours();

    rig.onboarding->setFinish(QStringLiteral("red"));
    EXPECT_EQ(rig.settings->settings().finish, QStringLiteral("red"));
    rig.onboarding->setFinish(QStringLiteral("no such finish"));
    // A name that is not among the finishes gives silver, and does not leave the earlier red in
    // place.
    EXPECT_EQ(rig.settings->settings().finish, QStringLiteral("silver"));

    // Given and stored pitch. The range is 400 to 1000, so 1200 and 200 end at its bounds; a value
    // that is not a number becomes 600, and 700 passes unchanged.
    const std::vector<std::pair<double, double>> pitches{
        {1200, 1000}, {200, 400}, {std::nan(""), 600}, {700, 700}};
    for (const auto& [given, stored] : pitches) {
        rig.onboarding->setPitch(given);
        EXPECT_EQ(rig.settings->settings().sound.pitch(), stored) << given;
    }

    // Recording twice starts and stops; choosing paddles stops a recording.
    bool started = false;
    QObject::connect(&rig.recorder, &KeyRecorder::starting, [&started] { started = true; });
    rig.onboarding->recordKey();
    EXPECT_TRUE(started);
    EXPECT_EQ(rig.recorder.recording(), KeyRecorder::Role::straight);
    rig.onboarding->recordKey();
    EXPECT_FALSE(rig.recorder.recording());
    // Starts a third time so that a recording is running when paddles are chosen; otherwise the
    // check after it would prove nothing.
    rig.onboarding->recordKey();
    rig.onboarding->setPaddles(true);
    EXPECT_FALSE(rig.recorder.recording());
    EXPECT_EQ(rig.settings->settings().instrument.keying, KeyingMode::makePaddles(IambicMode::a));
    // The controller holds the straight key until the flow ends.
    EXPECT_FALSE(rig.onboarding->keyed(rig.settings->settings().instrument).keying.isPaddles());
    rig.onboarding->close();
    // The instrument gets the paddles chosen on the sheet a moment ago, so closing applies the
    // present settings and not a copy from the start of the flow.
    EXPECT_EQ(rig.instrument.settings().keying, KeyingMode::makePaddles(IambicMode::a));
    // With the flow over, keyed leaves the keying as the settings have it.
    EXPECT_TRUE(rig.onboarding->keyed(rig.settings->settings().instrument).keying.isPaddles());
}

} // namespace
} // namespace kestrune::test
