#include "LaunchFixture.h"

#include <QDir>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

// The accent that fills a picker's chosen segment.
const QColor accent(10, 102, 255);

bool isAccent(QColor seen) {
    return std::abs(seen.red() - accent.red()) < 8 && std::abs(seen.green() - accent.green()) < 8 &&
           std::abs(seen.blue() - accent.blue()) < 8;
}

// The chosen segment of the Learn panel's switch: the widest run of accent pixels in the
// lower half of the window, as its row and its left and right ends.
struct SegmentRun {
    int y = 0;
    int left = 0;
    int right = 0;
};

std::optional<SegmentRun> chosenSegment(const QImage& image) {
    std::optional<SegmentRun> best;
    for (int y = image.height() / 2; y < image.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool in = x < image.width() && isAccent(image.pixelColor(x, y));
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                if (!best || x - 1 - start > best->right - best->left) {
                    best = SegmentRun{y, start, x - 1};
                }
                start = -1;
            }
        }
    }
    return best;
}

struct LearnLaunch : LaunchTest {
    void click(const QString& window, int x, int y) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QString::number(x), QString::number(y), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    // Waits until the window's picture settles after a change, and returns it.
    QImage settled(const QString& window) {
        const QRect frame = windowFrame(window);
        const QRect whole(QPoint(0, 0), frame.size());
        QImage last = screenPart(frame, whole);
        waitUntil(
            [&] {
                waitUntil([] { return false; }, 0.3);
                const QImage now = screenPart(frame, whole);
                const bool same = now == last;
                last = now;
                return same;
            },
            patience);
        return windowPicture(window);
    }

    void save(const QImage& picture, const QString& name) {
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            picture.save(QDir(shots).filePath(name));
        }
    }
};

TEST_F(LearnLaunch, HomeLeadsToTheCourseTheHeatMapAndTheReferenceChartWhichPlaysAtRest) {
    // A returning user who has finished onboarding: the first place is the Home screen.
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    QTemporaryDir pulseFolder;
    PulseServer pulse(pulseFolder);
    const auto failure = pulse.start();
    ASSERT_FALSE(failure) << *failure;
    application.setProcessEnvironment(environment(pulse.address()));
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(executable, {});
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    {
        const QRect frame = windowFrame(*window);
        const QRect whole(QPoint(0, 0), frame.size());
        const QImage empty = screenPart(frame, whole);
        waitUntil([&] { return screenPart(frame, whole) != empty; }, patience);
    }
    const QRect frame = windowFrame(*window);
    // The pictures show the machine: wait until it is drawn on the stage (a machine too busy to
    // draw it within `patience` is pictured without it).
    waitUntil(
        [&] {
            const QImage stage = screenPart(frame, QRect(frame.width() / 2 - 40, 200, 80, 80));
            for (int y = 0; y < stage.height(); y += 8) {
                for (int x = 0; x < stage.width(); x += 8) {
                    if (stage.pixelColor(x, y) != QColor(245, 245, 247)) {
                        return true;
                    }
                }
            }
            return false;
        },
        patience);

    // Home: three sheets, the Learn one with an ink Start button and no accent switch yet.
    const QImage home = settled(*window);
    save(home, QStringLiteral("home.png"));
    EXPECT_FALSE(chosenSegment(home)) << "the Home screen has no Learn switch";
    EXPECT_TRUE(find(home, QColor(29, 29, 31))) << "no ink Start button on the Learn sheet";

    // A click on the Learn sheet's caption, left of its Start button: the course map.
    click(*window, 16 + 16 + 30, frame.height() - 14 - 22);
    std::optional<SegmentRun> segment;
    ASSERT_TRUE(waitUntil(
        [&] {
            segment = chosenSegment(screenPart(frame, QRect(QPoint(0, 0), frame.size())));
            return segment.has_value();
        },
        patience))
        << "no Learn panel after clicking the Learn sheet";
    const QImage course = settled(*window);
    save(course, QStringLiteral("learn-course.png"));

    // Each click just right of the chosen segment chooses the next screen: Practice, Progress.
    for (int step = 0; step < 2; ++step) {
        const SegmentRun before = *segment;
        click(*window, before.right + 12, before.y);
        ASSERT_TRUE(waitUntil(
            [&] {
                segment = chosenSegment(screenPart(frame, QRect(QPoint(0, 0), frame.size())));
                return segment && segment->left > before.right;
            },
            patience))
            << "the switch did not move on at step " << step;
    }
    const QImage progress = settled(*window);
    save(progress, QStringLiteral("learn-progress.png"));
    // The heat map's tiles not met yet are outlined on the glass: the panel changed from the map.
    EXPECT_NE(progress, course);

    // The Reference screen: its grid starts under the switch and the chart's own header.
    const SegmentRun progressSegment = *segment;
    click(*window, progressSegment.right + 12, progressSegment.y);
    ASSERT_TRUE(waitUntil(
        [&] {
            segment = chosenSegment(screenPart(frame, QRect(QPoint(0, 0), frame.size())));
            return segment && segment->left > progressSegment.right;
        },
        patience));

    MonitorRecording recording(pulse, "reference");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();
    // The switch's row is 28 high, 10 above the chart; the chart's header 22, 8 above the grid.
    const int gridTop = segment->y - 14 + 28 + 10 + 22 + 8;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), *window,
         QString::number(16 + 24), QString::number(gridTop + 20)});
    // Resting on "A": after 0.3 s it sounds, dit dah, at the settings' pitch.
    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 0.03;
        },
        patience);
    ASSERT_TRUE(tone) << "resting on a tile played nothing";
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return samples.size() - loudEnd(samples) > static_cast<std::size_t>(0.25 * rate);
        },
        patience));
    EXPECT_NEAR(peakFrequency(recording.samples(before)), 600, 10);
    const QImage reference = settled(*window);
    save(reference, QStringLiteral("learn-reference.png"));

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace kestrune::test
