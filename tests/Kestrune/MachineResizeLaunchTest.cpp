#include "LaunchFixture.h"
#include "TestDesktop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace kestrune::test {
namespace {

// Pixels in runs of black along every fourth row: a run this long is a hole in the picture,
// where the machine's darkest parts are a few pixels of shading.
int blackRuns(const QImage& picture) {
    constexpr int longRun = 24;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int black = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const bool dark = qRed(line[x]) < 8 && qGreen(line[x]) < 8 && qBlue(line[x]) < 8;
            run = dark ? run + 1 : 0;
            black += run >= longRun ? 1 : 0;
        }
    }
    return black;
}

struct MachineResizeLaunch : LaunchTest, ::testing::WithParamInterface<TestDesktop::Compositing> {};

// At a scale of 2 the window's first picture at a new size waits seconds for the machine's, drawn
// on software GL, and a drag outruns the window's paints. Until the picture comes the window
// shows its old picture and its own colour where it grew, never black: watched on the screen
// through a maximise, its size given back, and a drag that grows it in steps.
TEST_P(MachineResizeLaunch, AGrowingWindowAtScaleTwoShowsNoBlack) {
    TestDesktop desktop(GetParam());
    ASSERT_TRUE(desktop.ready()) << desktop.problem();
    std::optional<QString> window;
    ASSERT_NO_FATAL_FAILURE(startReturningAtScaleTwo(window));
    // On the screen whole: at its first size the window is taller than the screen.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowsize"), *window, QStringLiteral("1220"), QStringLiteral("1100")});
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), *window, QStringLiteral("40"), QStringLiteral("40")});
    ASSERT_TRUE(machineShown(windowFrame(*window))) << "no machine";
    ASSERT_TRUE(settled(*window));

    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
    // Looks at the window from `change` on, through the seconds the new picture takes and on
    // until the window rests.
    const auto watch = [&](const char* name, const std::function<void()>& change) {
        SCOPED_TRACE(name);
        const QRect before = windowFrame(*window);
        change();
        int worst = 0;
        int looks = 0;
        QImage worstPicture;
        QElapsedTimer since;
        since.start();
        const auto resting = [&] {
            const QRect frame = windowFrame(*window).intersected(screen);
            return stillOnScreen(frame, QRect(QPoint(0, 0), frame.size()), 0.3);
        };
        while (since.elapsed() < 4000 || !resting()) {
            if (since.elapsed() > patience * 1000) {
                break;
            }
            const QRect frame = windowFrame(*window).intersected(screen);
            const QImage part = screenPart(frame, QRect(QPoint(0, 0), frame.size()));
            // A look while the window moved may hold the screen beside it.
            if (windowFrame(*window).intersected(screen) != frame) {
                continue;
            }
            ++looks;
            if (const int black = blackRuns(part); black > worst) {
                worst = black;
                worstPicture = part;
            }
        }
        EXPECT_NE(windowFrame(*window), before) << "the window kept its size";
        if (worst > 0) {
            if (const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
                !shots.isEmpty()) {
                worstPicture.save(shots + u'/' + QLatin1String(name) + "-black.png");
            }
        }
        EXPECT_EQ(worst, 0) << "black on screen, at worst of " << looks << " looks";
    };

    watch("maximise", [&] { desktop.askMaximised(window->toUInt(), true); });
    watch("restore", [&] { desktop.askMaximised(window->toUInt(), false); });
    // A drag: ten steps of 100 x 15 pixels, 0.1 s apart, to 1820 x 1050, in one run of xdotool
    // beside the looks, so that the steps come as a hand's would.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowsize"), *window, QStringLiteral("820"), QStringLiteral("900")});
    ASSERT_TRUE(settled(*window));
    QProcess drag;
    watch("drag", [&] {
        QStringList steps;
        for (int step = 1; step <= 10; ++step) {
            steps << QStringLiteral("windowsize") << *window << QString::number(820 + 100 * step)
                  << QString::number(900 + 15 * step);
            if (step < 10) {
                steps << QStringLiteral("sleep") << QStringLiteral("0.1");
            }
        }
        drag.start(QStringLiteral("xdotool"), steps);
        ASSERT_TRUE(drag.waitForStarted());
    });
    drag.waitForFinished(5000);
    EXPECT_EQ(drag.state(), QProcess::NotRunning) << "the drag did not end";
    EXPECT_EQ(drag.exitCode(), 0) << drag.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, MachineResizeLaunch,
                         ::testing::Values(TestDesktop::Compositing::none,
                                           TestDesktop::Compositing::on),
                         [](const auto& info) {
                             return info.param == TestDesktop::Compositing::on
                                        ? std::string("UnderACompositingManager")
                                        : std::string("UnderAWindowManager");
                         });

} // namespace
} // namespace kestrune::test
