#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Share/SharePresenting.h"
#include "MorseApp/Share/ShareViews.h"
#include "MorseApp/Share/ShareSamples.h"
#include "Support/FakeTime.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct NoPresenter final : SharePresenting {
    void present(const QString&, QWidget*) override {}
    void reveal(const QString&) override {}
};

// Makes nothing and returns at once, so an export stays under way until the test calls `done`. A
// second `make` replaces the callbacks of the first.
struct HeldVideo final : VideoMaking {
    Progress progress;
    Done done;
    int cancels = 0;
    void make(const SessionTape&, VideoFormat, const QString&, const SoundSettings&, const QString&,
              Progress p, Done d) override {
        progress = std::move(p);
        done = std::move(d);
    }
    // Only counts and does not call `done`, which leaves the state between the request to cancel
    // and the end of the export open to checks.
    void cancel() override { ++cancels; }
};

class ShareViewsTest : public ::testing::Test {
protected:
    ShareViewsTest() {
        share.setSubject(ShareSite::stage, [] {
            return ShareSubject{QStringLiteral("Tape"), QStringLiteral("E"),
                                ShareSamples::tape(QStringLiteral("E"))};
        });
        share.setSubject(ShareSite::write, [] {
            return ShareSubject{QStringLiteral("CQ"), QStringLiteral("CQ"),
                                ShareSamples::tape(QStringLiteral("CQ"))};
        });
    }

    // The order of the members matters: `scheduler` is built on `clock`, and `share`, which refers
    // to the members above it, comes last, so it is built after them and destroyed before them.
    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    NoPresenter presenter;
    HeldVideo video;
    std::vector<ShareController::Done> images;
    ShareController share{ShareController::Services{
        .presenter = presenter,
        .files = ShareFiles(folder.path() + QStringLiteral("/root")),
        .video = video,
        .settings = {},
        .closePortrait = {},
        .makeImage = [this](const SessionTape&, const QString&, const QString&,
                            std::function<bool()>,
                            ShareController::Done done) { images.push_back(std::move(done)); },
        .makeAudio = {},
        .schedule = scheduler.scheduler(),
    }};
};

TEST_F(ShareViewsTest, ThePlateDimsWhileBusyAndSpinsOnceTheSpinnerIsDue) {
    QWidget stage;
    // The stage owns the plate. It is shown first because a child of a hidden window is never
    // visible, and the check below would then say nothing about the plate.
    auto* plate = new StageSharePlate(share, &stage);
    stage.show();
    plate->setAtStage(true);
    EXPECT_FALSE(plate->isVisible()); // no marks yet

    share.share(ShareKind::image, ShareSite::stage, plate);
    EXPECT_FALSE(plate->isEnabled());
    EXPECT_EQ(plate->plateOpacity(), 0.5);
    EXPECT_FALSE(plate->spinnerShown());
    // Until the delay is over the plate is only dimmed; then the spinner takes over and the plate
    // is fully opaque again.
    scheduler.advance(ShareController::spinnerDelay);
    EXPECT_EQ(plate->plateOpacity(), 1.0);
    EXPECT_TRUE(plate->spinnerShown());
    ASSERT_EQ(images.size(), 1u);
    // A failure ends the share just as a finished picture would, so the plate must come back
    // enabled.
    images[0](std::unexpected(ShareFailure(TapeImage::Failure::notMade)));
    EXPECT_TRUE(plate->isEnabled());
    EXPECT_FALSE(plate->spinnerShown());
    EXPECT_EQ(plate->plateOpacity(), 1.0);
}

TEST_F(ShareViewsTest, TheProgressSheetFollowsTheVideoAndEscapeCancelsIt) {
    share.share(ShareKind::squareVideo, ShareSite::write, nullptr);
    ShareProgressSheet sheet(share);
    sheet.show();
    // Callable only because the share above has already passed its callbacks to `make`.
    video.progress(0.456);
    // The bar counts in thousandths, so 0.456 is 456, while the spoken text rounds 45.6 to 46
    // percent.
    EXPECT_EQ(sheet.bar()->value(), 456);
    EXPECT_EQ(sheet.bar()->accessibleDescription(), QStringLiteral("46 percent"));
    EXPECT_FALSE(sheet.notice()->isVisible());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(video.cancels, 1);
    EXPECT_EQ(share.model().value().progress, std::nullopt);
    EXPECT_TRUE(share.busy()); // until the export returns
    video.done(std::unexpected(ExportProblem::cancelled()));
    EXPECT_FALSE(share.busy());
    // A cancelled export is no failure to tell the user about, so it leaves no note.
    EXPECT_EQ(share.model().value().note, std::nullopt);
}

} // namespace
} // namespace kestrune
