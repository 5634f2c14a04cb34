/*
 * Lets a test key Morse into the onboarding flow on virtual time and read what comes out. Input is
 * layered: `keyAt` sends one key edge, `press` and `keyPresses` build holds from edges, and `key`
 * turns a letter into holds. Results gather in `heard`, `machine` and `models`. The members are
 * declared in the order they need each other, since later initializers use earlier members.
 */
#pragma once

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseApp/Onboarding/OnboardingController.h"
#include "MorseApp/Shell/ControllerOnboardingInstrument.h"
#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Support/ControllerTesting.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrune::test {

// The whole welcome without a screen: the real instrument controller on virtual time with
// recording sound and page, the real navigator, real settings, progress and Library stores in a
// temporary folder, and the onboarding controller on them. Keys letters by hand.
struct OnboardingRig {
    // Without a path the stores write into the rig's own temporary folder, which is removed with
    // the rig. A path given by the caller stays the caller's, so files there outlive the rig.
    // `folder` is declared before `path`, which reads it here.
    explicit OnboardingRig(const QString& folderPath = {})
        : path(folderPath.isEmpty() ? folder.path() : folderPath) {
        settings = std::make_unique<SettingsStore>(path, scheduler.scheduler(), &AtomicFile::write);
        // The lambda reads `wall` on each call, so a test can change the date after construction.
        // It holds `this`, so the rig must stay where it was built.
        progress = std::make_unique<ProgressStore>(path, scheduler.scheduler(), &AtomicFile::write,
                                                   &AtomicFile::write, [this] { return wall; });
        library = std::make_unique<LibraryStore>(
            path, LibraryStore::trash(path + QStringLiteral("/Trash")), scheduler.scheduler(),
            &AtomicFile::write, [this] { return wall; });
        // `keyPresses` learns from `heard` that a letter has closed; without this subscription its
        // wait would run out.
        harness = instrument.subscribe(Surface::harness, heard.listener());
        makeController();
    }
    ~OnboardingRig() {
        // Members die in reverse order, which would destroy `models` while the subscription that
        // appends to it still stood. Ending the subscription here, and then the controller,
        // prevents that.
        subscription = {};
        onboarding.reset();
    }

    // Can be called again to put a new controller on the same stores. The old one goes first, so
    // there are never two at once. `models` is not cleared and keeps what the earlier controller
    // sent.
    void makeController() {
        subscription = {};
        onboarding.reset();
        onboarding = std::make_unique<OnboardingController>(OnboardingController::Parts{
            .instrument = seam,
            .progress = *progress,
            .settings = *settings,
            .navigator = navigator,
            .recorder = recorder,
            .library = library.get(),
            .clock = time.clock(),
            .schedule = scheduler.scheduler(),
            .now = [this] { return wall; },
        });
        subscription = onboarding->model().subscribe(
            [this](const OnboardingModel& model) { models.push_back(model); });
    }

    const OnboardingModel& model() const { return onboarding->model().value(); }

    void keyAt(bool down, double t) {
        // Time moves first, so the clock already stands at `t` when the key arrives with that same
        // time. Calls must therefore come in order of time.
        scheduler.advanceTo(t);
        instrument.key(RoutedKey::makeStraight(down), t);
    }

    // One press from a moment after now, held `length` seconds; nothing waits for a letter.
    void press(double length) {
        // From the starting clock of 100, press(0.05) goes down at 100.05 and up at 100.10.
        const double t = time.now() + 0.05;
        keyAt(true, t);
        keyAt(false, t + length);
    }

    // Keys presses of the given lengths, `gap` apart, and waits until the letter closes.
    void keyPresses(const std::vector<double>& lengths, double gap) {
        // The count is taken before keying, so a letter that closes during the presses ends the
        // wait too.
        const std::size_t before = heard.letters.size();
        double t = time.now() + 0.05;
        for (const double length : lengths) {
            keyAt(true, t);
            keyAt(false, t + length);
            // The gap runs from release to the next press. With two lengths of 0.36 and a gap of
            // 0.12, starting at 100, the key is down from 100.05 to 100.41 and again from 100.53.
            t += length + gap;
        }
        // Steps of 0.01 stop soon after the letter closes. At most 600 of them, 6 virtual seconds,
        // are tried, so a letter that never closes fails the expectation and does not hang the
        // test.
        for (int step = 0; step < 600 && heard.letters.size() == before; ++step) {
            scheduler.advance(0.01);
        }
        EXPECT_GT(heard.letters.size(), before) << "the letter did not close";
    }

    // Keys a letter as a steady hand with the given dit would.
    void key(QChar letter, double dit = 0.12) {
        std::vector<double> lengths;
        // The letter must be in the Morse table, as the result is dereferenced unchecked. With the
        // default dit, E is one hold of 0.12 and T one of 0.36; the dit also serves as the gap
        // between holds.
        const MorseCode code = *MorseTable::code(QString(letter));
        for (const MorseSymbol symbol : code) {
            lengths.push_back(symbol == MorseSymbol::dit ? dit : 3 * dit);
        }
        keyPresses(lengths, dit);
    }

    // From a fresh start to the finale.
    void keyToFinale() {
        // Expects a controller still at the reveal; from a later step the same keys would be taken
        // for other letters.
        navigator.go(Place::makeOnboarding());
        press(0.05);
        key(u'E');
        key(u'T');
        for (const QChar letter : OnboardingController::letters) {
            key(letter);
        }
    }

    // The page commands of one kind sent so far.
    std::vector<MachineCommand> sent(MachineCommand::Kind kind) const {
        std::vector<MachineCommand> found;
        for (const MachineCommand& command : machine->commands()) {
            if (command.kind == kind) {
                found.push_back(command);
            }
        }
        return found;
    }

    QTemporaryDir folder;
    QString path;
    QDateTime wall = QDateTime(QDate(2026, 3, 7), QTime(9, 0), Qt::UTC);
    FakeClock time{100};
    FakeScheduler scheduler{time};
    // Shared with the instrument, as `machine` is, so the rig can read what was recorded while the
    // instrument uses it.
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    // Set to straight keying to match `keyAt`, which sends straight key events only.
    InstrumentController instrument{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())), sound,
        machine, time.clock(), scheduler.scheduler()};
    ControllerOnboardingInstrument seam{instrument};
    ControllerNavigation navigation{instrument};
    AppNavigator navigator{navigation, Place::makeHome()};
    KeyRecorder recorder;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ProgressStore> progress;
    std::unique_ptr<LibraryStore> library;
    Heard heard;
    ListenerToken harness;
    std::unique_ptr<OnboardingController> onboarding;
    Subscription subscription;
    std::vector<OnboardingModel> models;
};

} // namespace kestrune::test
