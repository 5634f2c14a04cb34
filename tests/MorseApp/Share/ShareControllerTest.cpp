/*
 * Drives a share controller from the request for a picture, sound or video to the hand-over of the
 * finished file. The fake exporters only store their callbacks, so a test decides when an export
 * reports progress and how it ends, while a fake scheduler stands for the passing of time. Results
 * are read from the controller's model, its busy and working flags, the presenter's record and the
 * scratch folders really made on disk. The remaining tests cover the sentences for failures, the
 * tape taken from a stage and the plate that follows a stage's marks.
 */
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Share/SharePresenting.h"
#include "MorseApp/Share/ShareSamples.h"
#include "MorseApp/Share/ShareStage.h"
#include "MorseCore/Published.h"
#include "Support/FakeTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

using test::FakeClock;
using test::FakeScheduler;

// Keeps the two ways of handing over apart: a file presented from a widget is stored with that
// widget, a file merely revealed is stored alone, so a test can tell which way was taken and from
// where.
struct FakePresenter final : SharePresenting {
    std::vector<std::pair<QString, QWidget*>> presented;
    std::vector<QString> revealed;
    void present(const QString& file, QWidget* anchor) override {
        presented.emplace_back(file, anchor);
    }
    void reveal(const QString& file) override { revealed.push_back(file); }
};

// Stores each request and returns without calling back, so the export stays under way until the
// test calls the stored progress and done itself. A cancel is only counted and does not end the
// export, which lets a test look at the time between the two.
struct FakeVideo final : VideoMaking {
    struct Call {
        SessionTape tape;
        VideoFormat format;
        QString to;
        Progress progress;
        Done done;
    };
    std::vector<Call> calls;
    int cancels = 0;
    void make(const SessionTape& tape, VideoFormat format, const QString&, const SoundSettings&,
              const QString& to, Progress progress, Done done) override {
        calls.push_back({tape, format, to, std::move(progress), std::move(done)});
    }
    void cancel() override { ++cancels; }
};

// One share's outcome as a fake exporter reports it.
enum class Outcome { success, failure, cancelledFirst };

class ShareControllerTest : public ::testing::Test {
protected:
    // The view and window services go through the fixture's std::function members instead of
    // binding their present values, so a test can replace onScreen, windowAnchor or bringWindow
    // after the controller is built. A null view counts as not on screen before onScreen is asked.
    ShareControllerTest()
        : controller(ShareController::Services{
              .presenter = presenter,
              .files = ShareFiles(folder.path() + QStringLiteral("/Kestrune-Share")),
              .video = video,
              .settings = [] { return AppSettings{}; },
              .closePortrait = [this] { ++portraitClosed; },
              .makeImage =
                  [this](const SessionTape&, const QString& finish, const QString& target,
                         std::function<bool()> isCancelled, ShareController::Done done) {
                      made.push_back({target, finish, std::move(done), std::move(isCancelled)});
                  },
              .makeAudio =
                  [this](const SessionTape&, const SoundSettings&, const QString& target,
                         ShareController::Done done) {
                      // Sound gets neither a finish nor a cancel check, so both stay empty in the
                      // record.
                      made.push_back({target, {}, std::move(done), {}});
                  },
              .schedule = scheduler.scheduler(),
              .portrait = nullptr,
              .isOnScreen = [this](QWidget* view) { return view && onScreen(view); },
              .windowAnchor = [this] { return windowAnchor(); },
              .bringWindow = [this] { return bringWindow(); },
          }) {
        // The subject is read anew at each call, so a test changes what is shared by assigning to
        // the member.
        controller.setSubject(ShareSite::write, [this] { return subject; });
    }

    struct Made {
        QString target;
        QString finish;
        ShareController::Done done;
        std::function<bool()> isCancelled;
    };

    // The file the fake exporter writes on success.
    void write(const QString& target) {
        // Runs before done reports success, since the tests then expect the file to exist at the
        // target. It is closed when the function returns.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("made");
    }
    QStringList shareFolders() const {
        return QDir(folder.path() + QStringLiteral("/Kestrune-Share"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The order of these members matters: the controller's services refer to the folder,
    // scheduler, presenter and video, so those are declared before the controller, are built first
    // and outlive it.
    QTemporaryDir folder;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePresenter presenter;
    FakeVideo video;
    int portraitClosed = 0;
    std::vector<Made> made;
    // By default each view given counts as on screen and there is no window to fall back on, so a
    // finished share is presented from the button that asked for it.
    std::function<bool(QWidget*)> onScreen = [](QWidget*) { return true; };
    std::function<QWidget*()> windowAnchor = [] { return nullptr; };
    std::function<bool()> bringWindow = [] { return false; };
    std::optional<ShareSubject> subject =
        ShareSubject{QStringLiteral("CQ test"), QStringLiteral("CQ"), ShareSamples::tape("CQ")};
    ShareController controller;
    QWidget button;
};

// Runs six shares through the same controller, so each case also shows that the one before left
// nothing behind that blocks or colours the next.
TEST_F(ShareControllerTest, QuickSharesEndInTheirOrderForSuccessFailureAndCancel) {
    struct Case {
        const char* what;
        ShareKind kind;
        Outcome outcome;
        // The note expected at the end: a success or a cancel leaves none, a failure leaves the
        // sentence for its kind.
        std::optional<QString> note;
        bool presented;
        bool folderLeft;
    };
    const std::vector<Case> cases{
        {"image made", ShareKind::image, Outcome::success, std::nullopt, true, true},
        {"audio made", ShareKind::audio, Outcome::success, std::nullopt, true, true},
        {"image failed", ShareKind::image, Outcome::failure, Copy::Share::imageNotMade(), false,
         false},
        {"audio failed", ShareKind::audio, Outcome::failure, Copy::Share::audioNotMade(), false,
         false},
        {"image cancelled", ShareKind::image, Outcome::cancelledFirst, std::nullopt, false, false},
        {"audio cancelled", ShareKind::audio, Outcome::cancelledFirst, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With an age limit of -1 second even a folder made this instant counts as old. Without
        // this the folder left by one success would be counted again in the next case.
        ShareFiles(folder.path() + QStringLiteral("/Kestrune-Share")).removeOld(-1);
        presenter.presented.clear();
        made.clear();
        std::vector<bool> busyAsSeen;
        // The listener asks the controller at the moment of the signal, which checks that the
        // state has already changed when activityChanged goes out.
        const auto watch = QObject::connect(&controller, &ShareAccess::activityChanged,
                                            [&] { busyAsSeen.push_back(controller.busy()); });

        controller.share(c.kind, ShareSite::write, &button);
        ASSERT_EQ(made.size(), 1u);
        // The lock lies beside the target in the share's own folder. Its path is worked out now so
        // that it can be looked for again after the end.
        const QString lock =
            QFileInfo(made[0].target).path() + u'/' + QLatin1StringView(ShareFiles::lockName);
        EXPECT_TRUE(QFileInfo::exists(lock)) << "a share under way holds no lock";
        EXPECT_EQ(controller.model().value().making, c.kind);
        EXPECT_TRUE(controller.busy());
        // Busy and working differ: busy holds from the start and disables the buttons, while
        // working, which shows the spinner, waits for the delay to pass.
        EXPECT_FALSE(controller.working());
        EXPECT_EQ(QFileInfo(made[0].target).fileName(),
                  ShareFiles::fileName(QStringLiteral("CQ test"), c.kind));
        scheduler.advance(ShareController::spinnerDelay);
        EXPECT_TRUE(controller.working());

        if (c.outcome == Outcome::cancelledFirst) {
            controller.cancel();
            // The folder goes at once; the buttons stay disabled until the export returns.
            EXPECT_TRUE(shareFolders().isEmpty());
            EXPECT_FALSE(controller.working());
            EXPECT_TRUE(controller.busy());
            // Only the picture export is given a cancel check; the one recorded for sound is an
            // empty std::function, and calling it would throw.
            if (c.kind == ShareKind::image) {
                EXPECT_TRUE(made[0].isCancelled());
            }
            // The export's own report of the cancel is what ends the busy state, and it must not
            // turn into a note.
            made[0].done(std::unexpected(ShareFailure(ExportProblem::cancelled())));
        } else if (c.outcome == Outcome::success) {
            write(made[0].target);
            made[0].done({});
        } else {
            made[0].done(std::unexpected(c.kind == ShareKind::image
                                             ? ShareFailure(TapeImage::Failure::notMade)
                                             : ShareFailure(AudioExport::Failure::write)));
        }
        EXPECT_EQ(controller.model().value().making, std::nullopt);
        EXPECT_FALSE(controller.busy());
        EXPECT_FALSE(controller.working());
        EXPECT_EQ(controller.model().value().note, c.note);
        EXPECT_EQ(presenter.presented.size(), c.presented ? 1u : 0u);
        if (c.presented) {
            EXPECT_EQ(presenter.presented[0], std::make_pair(made[0].target, &button));
            EXPECT_TRUE(QFileInfo::exists(made[0].target));
        }
        // Only a success keeps its folder, because the file handed over still lies in it.
        EXPECT_EQ(shareFolders().size(), c.folderLeft ? 1u : 0u);
        // A finished share is let go of: a later start leaves it to its age.
        EXPECT_FALSE(QFileInfo::exists(lock));
        // The first signal must report the start and the last one the end; how many come between,
        // such as the one for the spinner, is left open.
        EXPECT_EQ(busyAsSeen.front(), true);
        EXPECT_EQ(busyAsSeen.back(), false);
        // The lambda refers to this round's busyAsSeen, which dies with the round while the
        // controller lives on, so the connection has to end here.
        QObject::disconnect(watch);
    }
    // Counted over all six cases together: the portrait is closed once in total, not at the end of
    // each share.
    EXPECT_EQ(portraitClosed, 1);
}

TEST_F(ShareControllerTest, AQuickShareWithinTheDelayNeverShowsTheSpinner) {
    bool sawWorking = false;
    QObject::connect(&controller, &ShareAccess::activityChanged,
                     [&] { sawWorking = sawWorking || controller.working(); });
    controller.share(ShareKind::image, ShareSite::write, &button);
    // Stops just short of the spinner's delay, so the export ends while the timer is still
    // waiting.
    scheduler.advance(0.29);
    write(made[0].target);
    made[0].done({});
    // Goes well past the delay: a timer that outlived its share would turn the spinner on now, and
    // the listener would see it.
    scheduler.advance(1);
    EXPECT_FALSE(sawWorking);
    EXPECT_EQ(scheduler.pending(), 0u);
}

// The first export is never ended here, so the share and the open after it both meet a busy
// controller. Neither may write a note, change the kind being made, build a menu or add a scratch
// folder, and canShare is false although the subject has a tape.
TEST_F(ShareControllerTest, ASecondShareWhileOneIsMadeChangesNothing) {
    controller.share(ShareKind::image, ShareSite::write, &button);
    controller.share(ShareKind::audio, ShareSite::write, &button);
    controller.open(ShareSite::write, &button);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(controller.model().value().making, ShareKind::image);
    EXPECT_EQ(controller.model().value().note, std::nullopt);
    EXPECT_EQ(controller.kindMenu(), nullptr);
    EXPECT_FALSE(controller.canShare(ShareSite::write));
    EXPECT_EQ(shareFolders().size(), 1u);
}

// There are three ways to have nothing: a provider that returns no subject, one that returns a
// subject with an empty tape, and a site without a provider. All three make canShare false, and a
// share tried anyway ends in a note, with no exporter called and no folder left.
TEST_F(ShareControllerTest, ASiteWithNothingOnItsTapeSharesNothing) {
    for (const std::optional<ShareSubject>& empty :
         {std::optional<ShareSubject>(), std::optional(ShareSubject{})}) {
        subject = empty;
        EXPECT_FALSE(controller.canShare(ShareSite::write));
        controller.share(ShareKind::audio, ShareSite::write, &button);
        EXPECT_EQ(controller.model().value().note, Copy::Share::nothingOnTheTape());
    }
    // No provider at all.
    EXPECT_FALSE(controller.canShare(ShareSite::library));
    controller.share(ShareKind::image, ShareSite::library, &button);
    EXPECT_EQ(controller.model().value().note, Copy::Share::nothingOnTheTape());
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(controller.busy());
    EXPECT_TRUE(shareFolders().isEmpty());
}

TEST_F(ShareControllerTest, AScratchFolderThatCannotBeMadeSaysTheKindCannotBeMade) {
    // The scratch root lies under a file: no folder can be made there.
    QFile blocker(folder.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ShareController blocked(ShareController::Services{
        .presenter = presenter,
        .files = ShareFiles(blocker.fileName() + QStringLiteral("/Kestrune-Share")),
        .video = video,
        .settings = {},
        .closePortrait = {},
        .makeImage = [this](auto&&...) { made.push_back({}); },
        .makeAudio = [this](auto&&...) { made.push_back({}); },
        .schedule = scheduler.scheduler(),
    });
    blocked.setSubject(ShareSite::write, [this] { return subject; });
    for (const ShareKind kind : {ShareKind::image, ShareKind::audio, ShareKind::verticalVideo}) {
        blocked.share(kind, ShareSite::write, &button);
        EXPECT_EQ(blocked.model().value().note, ShareController::cannotBeMade(kind));
        // Being free again after each failure is what lets the next kind in the loop be tried on
        // the same controller.
        EXPECT_FALSE(blocked.busy());
    }
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(video.calls.empty());
}

TEST_F(ShareControllerTest, AVideoReportsProgressAndEndsInItsOrder) {
    // The cancel comes last on purpose of the count: video.cancels is not reset between rounds, so
    // a value of 1 also shows that neither the success nor the failure called cancel.
    for (const Outcome outcome : {Outcome::success, Outcome::failure, Outcome::cancelledFirst}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        video.calls.clear();
        presenter.presented.clear();
        controller.share(ShareKind::verticalVideo, ShareSite::write, &button);
        ASSERT_EQ(video.calls.size(), 1u);
        EXPECT_EQ(video.calls[0].format, VideoFormat::vertical);
        // Progress is 0.0 from the start and not empty; an empty value means that no video is
        // being made, as after a cancel or at the end.
        EXPECT_EQ(controller.model().value().progress, 0.0);
        video.calls[0].progress(0.5);
        EXPECT_EQ(controller.model().value().progress, 0.5);
        scheduler.advance(1);
        EXPECT_FALSE(controller.working()); // a video shows progress, not the spinner
        const QString to = video.calls[0].to;
        if (outcome == Outcome::cancelledFirst) {
            controller.cancel();
            // A second cancel while the first is still being carried out must not reach the
            // exporter again.
            controller.cancel();
            EXPECT_EQ(video.cancels, 1);
            EXPECT_EQ(controller.model().value().progress, std::nullopt);
            EXPECT_TRUE(controller.busy());
            EXPECT_TRUE(shareFolders().isEmpty());
            video.calls[0].progress(0.7); // dropped after a cancel
            EXPECT_EQ(controller.model().value().progress, std::nullopt);
            video.calls[0].done(std::unexpected(ExportProblem::cancelled()));
            EXPECT_EQ(controller.model().value().note, std::nullopt);
        } else if (outcome == Outcome::success) {
            write(to);
            // The flag beside the path tells whether the video carries the notice about its first
            // seconds; here it does not.
            video.calls[0].done(VideoMaking::Made{to, false});
            EXPECT_EQ(presenter.presented.size(), 1u);
            EXPECT_EQ(controller.model().value().note, std::nullopt);
        } else {
            video.calls[0].done(std::unexpected(ExportProblem::cannotRender()));
            EXPECT_EQ(controller.model().value().note, Copy::Share::videoNotMade());
        }
        EXPECT_EQ(controller.model().value().progress, std::nullopt);
        EXPECT_FALSE(controller.busy());
        EXPECT_EQ(shareFolders().size(), outcome == Outcome::success ? 1u : 0u);
        // Clears the folder a success leaves, so the count in the next round starts from none.
        ShareFiles(folder.path() + QStringLiteral("/Kestrune-Share")).removeOld(-1);
    }
    // None of the three video outcomes closes the portrait.
    EXPECT_EQ(portraitClosed, 0);
}

TEST_F(ShareControllerTest, ALongVideoCarriesTheNoticeWithoutRefusing) {
    for (const auto& [text, noticed] : std::vector<std::pair<QString, bool>>{
             {ShareSamples::message(20), false}, {ShareSamples::message(60), true}}) {
        subject->tape = ShareSamples::tape(text);
        // Guards the samples themselves: the 20 must give a tape of at most 30 seconds and the 60
        // a longer one, or the two rows would not lie on either side of the limit.
        const bool longer = subject->tape.rebased().duration() > 30.0;
        ASSERT_EQ(longer, noticed);
        video.calls.clear();
        controller.share(ShareKind::squareVideo, ShareSite::write, &button);
        ASSERT_EQ(video.calls.size(), 1u);
        write(video.calls[0].to);
        video.calls[0].done(VideoMaking::Made{video.calls[0].to, noticed});
        EXPECT_EQ(controller.model().value().note,
                  noticed ? std::optional(Copy::Share::videoFirstSeconds()) : std::nullopt);
        // The notice stands as a note beside a finished video, so it must not count as a refusal.
        EXPECT_EQ(controller.model().value().refusal(), std::nullopt);
    }
}

// Each case takes away the view that the case before was presented from, which walks down the
// order: the button, the site's anchor, the window's content, the content once the window is
// brought forward, and at last revealing the file with no view at all.
TEST_F(ShareControllerTest, AFinishedShareIsHandedToTheFirstViewOnScreen) {
    QWidget anchored;
    QWidget content;
    controller.anchor(ShareSite::write).view = &anchored;
    windowAnchor = [&] { return &content; };
    bool broughtVisible = false;
    int brought = 0;
    bringWindow = [&] {
        ++brought;
        return broughtVisible;
    };
    struct Case {
        const char* what;
        std::vector<QWidget*> shown;
        bool bringShows;
        QWidget* presentedFrom; // null: revealed
    };
    const std::vector<Case> cases{
        {"the button", {&button, &anchored, &content}, false, &button},
        {"the site's anchor", {&anchored, &content}, false, &anchored},
        {"the window's content", {&content}, false, &content},
        {"the window brought forward", {}, true, &content},
        {"nothing on screen", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.presented.clear();
        presenter.revealed.clear();
        made.clear();
        broughtVisible = c.bringShows;
        bool raised = false;
        // Bringing the window forward changes the answer for its content only, so in the fourth
        // case the content is off screen at first and on screen after the call.
        onScreen = [&](QWidget* view) {
            return (raised && view == &content) || std::ranges::count(c.shown, view) > 0;
        };
        bringWindow = [&] {
            ++brought;
            raised = broughtVisible;
            return broughtVisible;
        };
        controller.share(ShareKind::image, ShareSite::write, &button);
        write(made[0].target);
        made[0].done({});
        if (c.presentedFrom) {
            ASSERT_EQ(presenter.presented.size(), 1u);
            EXPECT_EQ(presenter.presented[0].second, c.presentedFrom);
        } else {
            EXPECT_TRUE(presenter.presented.empty());
            EXPECT_EQ(presenter.revealed, std::vector<QString>{made[0].target});
        }
    }
    // Only the two cases that start with no view on screen may bring the window forward; the other
    // three must leave it where it is.
    EXPECT_EQ(brought, 2);
}

TEST(ShareControllerMessages, FailuresBecomeTheirSentences) {
    // The kind picks the sentence where the failure alone does not: cannotWrite gives the video
    // sentence for a square video and the picture sentence for an image. With no kind, a sound
    // file that cannot be created falls back to the video sentence. An empty want means that
    // nothing is said, as after a cancel.
    struct Case {
        ShareFailure failure;
        std::optional<ShareKind> kind;
        std::optional<QString> want;
    };
    const std::vector<Case> cases{
        {ExportProblem::cancelled(), ShareKind::image, std::nullopt},
        {ExportProblem::nothingToShare(), std::nullopt, Copy::Share::nothingOnTheTape()},
        {TapeImage::Failure::nothingOnTheTape, ShareKind::image, Copy::Share::nothingOnTheTape()},
        {AudioExport::Failure::emptyTape, ShareKind::audio, Copy::Share::nothingOnTheTape()},
        {TapeImage::Failure::tooLong, ShareKind::image, Copy::Share::imageTooLong()},
        {ExportProblem::cannotRender(), std::nullopt, Copy::Share::videoNotMade()},
        {ExportProblem::cannotWrite(QStringLiteral("full")), ShareKind::squareVideo,
         Copy::Share::videoNotMade()},
        // A picture or a sound that cannot be written says so, not that a video failed.
        {ExportProblem::cannotWrite(QStringLiteral("full")), ShareKind::image,
         Copy::Share::imageNotMade()},
        {TapeImage::Failure::notMade, ShareKind::image, Copy::Share::imageNotMade()},
        {AudioExport::Failure::move, ShareKind::audio, Copy::Share::audioNotMade()},
        {AudioExport::Failure::create, std::nullopt, Copy::Share::videoNotMade()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareController::message(c.failure, c.kind), c.want);
    }
}

TEST(ShareControllerMessages, AShareFolderThatCannotBeMadeIsLoggedInItsWords) {
    const QString root = QStringLiteral("/cache/Kestrune-Share");
    // Each failure carries its kind, the folder concerned and an errno. Only notMade puts the
    // system's words into the text; notPrivate leaves them out even though EPERM is given.
    const std::vector<std::pair<ShareFolderFailure, QString>> cases{
        {{ShareFolderError::noParents, QStringLiteral("/cache"), 0},
         QStringLiteral("/cache cannot be made")},
        {{ShareFolderError::notOurs, root, 0},
         root + QStringLiteral(" is not a folder of our own")},
        {{ShareFolderError::notPrivate, root, EPERM},
         root + QStringLiteral(" cannot be made private")},
        {{ShareFolderError::notMade, root, EACCES},
         root + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES))},
    };
    for (const auto& [failure, want] : cases) {
        EXPECT_EQ(ShareController::describe(failure), want);
    }
}

} // namespace
} // namespace kestrune

namespace kestrune {
namespace {

// "E", a pause, "E", keyed at a unit of 0.08 s.
SessionTape stageTape(double pause) {
    // The pause runs from the end of the first mark to the start of the second, so a pause of 0.9
    // puts the second mark at 0.98. Both letters begin a word, which is why the text reads "E E"
    // with a space.
    SessionTape tape;
    tape.marks = {{0, 0.08, false}, {0.08 + pause, 0.08, false}};
    tape.letters = {{QStringLiteral("E"), 0, 1, false}, {QStringLiteral("E"), 1, 1, false}};
    tape.wordStarts = {0, 1};
    return tape;
}

TEST(ShareControllerStage, TheStageSharesItsTapeWithLongPausesCut) {
    struct Case {
        double pause;
        double kept;
    };
    // The limit is the larger of 10.5 units (0.84 s) and 1 s; a cut pause is 7 units.
    for (const Case c : {Case{0.9, 0.9}, Case{3.0, 0.56}}) {
        // 0.9 s is over 10.5 units but under 1 s, so it is the 1 s floor that keeps it. 3.0 s is
        // over both and shrinks to 7 x 0.08 = 0.56 s.
        const std::optional<ShareSubject> subject =
            ShareController::stageSubject(stageTape(c.pause));
        ASSERT_TRUE(subject);
        EXPECT_EQ(subject->name, QStringLiteral("Tape"));
        EXPECT_EQ(subject->text, QStringLiteral("E E"));
        ASSERT_EQ(subject->tape.marks.size(), 2u);
        // The first mark ends at 0.08, so taking that from the second start gives the pause that
        // was kept.
        EXPECT_NEAR(subject->tape.marks[1].start - 0.08, c.kept, 1e-9) << c.pause;
    }
    // Without a hand's unit the pauses stay.
    SessionTape unknown;
    unknown.marks = {{0, 0.002, false}, {5, 0.003, false}};
    // Marks of 2 and 3 ms yield no unit to measure by, so even a gap of about five seconds is left
    // alone.
    EXPECT_EQ(ShareController::stageSubject(unknown)->tape.marks, unknown.marks);
    EXPECT_FALSE(ShareController::stageSubject(SessionTape()));
}

// A stage whose marks the test sets.
struct MarkedStage final : ShareStage {
    // Publishing here reaches the followers through followMarks, so a test plays the stage by
    // setting one value.
    Published<bool> marks{false};
    Subscription followMarks(std::function<void(bool hasMarks)> heard) const override {
        return marks.subscribe(std::move(heard));
    }
};

TEST_F(ShareControllerTest, ThePlateFollowsTheStageItFollowsLast) {
    MarkedStage first;
    first.marks.publish(true);
    controller.follow(first);
    EXPECT_TRUE(controller.model().value().plateShown); // at once, as the stage stands
    first.marks.publish(false);
    EXPECT_FALSE(controller.model().value().plateShown);

    MarkedStage second;
    controller.follow(second);
    // The plate is hidden at this point, so a controller still listening to the first stage would
    // show it.
    first.marks.publish(true); // no longer followed
    EXPECT_FALSE(controller.model().value().plateShown);
    second.marks.publish(true);
    EXPECT_TRUE(controller.model().value().plateShown);
}

} // namespace
} // namespace kestrune
