#include "LaunchFixture.h"
#include "TestDesktop.h"
#include "Support/ScreenCover.h"

#include <QDir>
#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrune::test {
namespace {

// One look at the resting window over a whole breath and a step more: where its pictures
// differ (the lamp's region, in the window's coordinates), in how many places apart, how far
// the mean brightness there swings, and the picture at the breath's high.
struct Breath {
    QRect region;
    int places = 0;
    double swing = 0;
    QImage high;
    // How far each pixel's grey moved over the look.
    QImage changes;
};

// The breath's period is 4.2 s.
constexpr double lookSeconds = 4.8;
// A pixel has changed when its grey moved by more than this: a still picture repeats exactly.
constexpr int changedGrey = 6;
// Changed pixels in cells of this side up to `reach` cells apart are one place: the lamp's halo
// changes in rings.
constexpr int cell = 16;
constexpr int reach = 3;

Breath lookAtBreath(const QRect& frame) {
    const QRect whole(QPoint(0, 0), frame.size());
    const int w = frame.width();
    const int h = frame.height();
    std::vector<std::uint8_t> low(static_cast<std::size_t>(w) * h, 255);
    std::vector<std::uint8_t> high(low.size(), 0);
    std::vector<std::pair<qint64, QImage>> frames;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < lookSeconds * 1000) {
        QImage picture = LaunchTest::screenPart(frame, whole).convertToFormat(QImage::Format_RGB32);
        if (picture.size() != frame.size()) {
            return {};
        }
        qint64 sum = 0;
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const auto grey = static_cast<std::uint8_t>(qGray(line[x]));
                const std::size_t at = static_cast<std::size_t>(y) * w + x;
                low[at] = std::min(low[at], grey);
                high[at] = std::max(high[at], grey);
                sum += grey;
            }
        }
        frames.emplace_back(sum, std::move(picture));
        QThread::msleep(60);
    }
    Breath breath;
    const int columns = (w + cell - 1) / cell;
    const int rows = (h + cell - 1) / cell;
    std::vector<int> cells(static_cast<std::size_t>(columns) * rows, 0);
    qint64 changed = 0;
    breath.changes = QImage(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* changes = breath.changes.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * w + x;
            changes[x] = static_cast<uchar>(high[at] - low[at]);
            if (high[at] - low[at] > changedGrey) {
                breath.region |= QRect(x, y, 1, 1);
                cells[static_cast<std::size_t>(y / cell) * columns + x / cell] = 1;
                ++changed;
            }
        }
    }
    // Places: groups of changed cells near each other.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (cells[static_cast<std::size_t>(r) * columns + c] != 1) {
                continue;
            }
            ++breath.places;
            std::vector<std::pair<int, int>> open{{r, c}};
            cells[static_cast<std::size_t>(r) * columns + c] = 2;
            while (!open.empty()) {
                const auto [y, x] = open.back();
                open.pop_back();
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int ny = y + dy;
                        const int nx = x + dx;
                        if (ny >= 0 && ny < rows && nx >= 0 && nx < columns &&
                            cells[static_cast<std::size_t>(ny) * columns + nx] == 1) {
                            cells[static_cast<std::size_t>(ny) * columns + nx] = 2;
                            open.emplace_back(ny, nx);
                        }
                    }
                }
            }
        }
    }
    if (changed == 0 || frames.empty()) {
        return breath;
    }
    // Nothing but the lamp changes at rest: the frames' sums differ by its brightness alone.
    const auto [dimmest, brightest] =
        std::minmax_element(frames.begin(), frames.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
    breath.swing = static_cast<double>(brightest->first - dimmest->first) /
                   (breath.region.width() * breath.region.height());
    breath.high = brightest->second;
    return breath;
}

// Pixels of two pictures of one size whose grey differs by more than a changed pixel's.
int differentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            different += std::abs(qGray(p[x]) - qGray(q[x])) > changedGrey ? 1 : 0;
        }
    }
    return different;
}

struct MachineRestLaunch : LaunchTest {
    // Starts the application with the page's visibility in its log, and waits for its window
    // drawn at rest.
    std::optional<QString> start() {
        QProcessEnvironment env = environment(pulse.address());
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   env.value(QStringLiteral("QT_LOGGING_RULES")) +
                       QStringLiteral(";com.vantorel.kestrune.machine.visibility.debug=true"));
        const std::optional<QString> window = startShown(env, QProcess::SeparateChannels);
        if (!window || !drawn(*window)) {
            return std::nullopt;
        }
        return window;
    }

    // Waits until the window stands still at `size` (none: any) and its lamp breathes in one
    // place; that look, or the last one tried.
    Breath breathesAgain(const QString& window, QSize size = {}) {
        Breath breath;
        waitUntil(
            [&] {
                const QRect frame = windowFrame(window);
                if (size.isValid() && frame.size() != size) {
                    return false;
                }
                breath = lookAtBreath(frame);
                return breath.places == 1 && breath.swing >= minimumSwing &&
                       breath.region.width() * breath.region.height() <
                           largestShare * frame.width() * frame.height() &&
                       windowFrame(window) == frame;
            },
            2 * patience);
        return breath;
    }

    void save(const QImage& picture, const QString& name) const {
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            picture.save(QDir(shots).filePath(desktopName + '-' + name));
        }
    }

    void breathesAloneOnEveryRoad(TestDesktop::Compositing compositing);

    QString desktopName;
    // The mean grey of the lamp's region moves by more than this over a breath.
    static constexpr double minimumSwing = 1.0;
    // The lamp's region is a small part of the window.
    static constexpr double largestShare = 0.05;
};

// At rest the lamp breathes, alone: after a resize, a maximise, a minimise and a restore, a
// cover and an uncover the same lamp breathes again in one place, and the window at the
// breath's high is the picture it showed at that size before: nothing stale stays, nothing
// stands still. The page of a minimised or wholly covered window is hidden, so it draws
// nothing; a maximised window comes back maximised.
void MachineRestLaunch::breathesAloneOnEveryRoad(TestDesktop::Compositing compositing) {
    desktopName = compositing == TestDesktop::Compositing::on ? QStringLiteral("composited")
                                                              : QStringLiteral("openbox");
    TestDesktop desktop(compositing);
    ASSERT_TRUE(desktop.ready()) << desktop.problem();
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = start();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const QSize home(610, 664);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), *window,
                                    QString::number(home.width()), QString::number(home.height())});

    const auto breathesAlone = [&](const char* road, QSize size) {
        SCOPED_TRACE(road);
        const Breath breath = breathesAgain(*window, size);
        const QRect frame = windowFrame(*window);
        save(breath.high, QString::fromUtf8(road) + QStringLiteral(".png"));
        save(breath.changes, QString::fromUtf8(road) + QStringLiteral(" changes.png"));
        std::cerr << road << ": " << breath.places << " place(s) changed at rest, within "
                  << breath.region.width() << " x " << breath.region.height() << " at "
                  << breath.region.x() << ", " << breath.region.y() << "; mean grey swing "
                  << breath.swing << '\n';
        EXPECT_EQ(breath.places, 1) << "places that change at rest";
        EXPECT_GE(breath.swing, minimumSwing) << "the lamp does not breathe";
        EXPECT_LT(breath.region.width() * breath.region.height(),
                  largestShare * frame.width() * frame.height())
            << "more than the lamp changes at rest";
        return breath;
    };

    const Breath first = breathesAlone("at rest", home);
    ASSERT_FALSE(first.high.isNull());
    // Whatever the window went through, back at its size it shows the same picture at the
    // breath's high; a stale lamp or a picture of another size would differ.
    const auto sameAsFirst = [&](const char* road, const Breath& breath) {
        EXPECT_LE(differentPixels(first.high, breath.high), 40)
            << road << ": the window at rest is not the picture it showed before";
    };

    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowsize"), *window, QStringLiteral("800"), QStringLiteral("700")});
    const Breath larger = breathesAlone("resized", QSize(800, 700));
    EXPECT_NE(larger.region, first.region) << "the lamp stayed where it was before the resize";
    run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), *window,
                                    QString::number(home.width()), QString::number(home.height())});
    sameAsFirst("resized back", breathesAlone("resized back", home));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    const auto isMaximised = [&] { return windowFrame(*window).width() > screen.width() * 0.9; };
    const auto maximise = [&](bool maximised) {
        desktop.askMaximised(window->toUInt(), maximised);
        return waitUntil([&] { return isMaximised() == maximised; }, patience);
    };
    ASSERT_TRUE(maximise(true)) << "not maximised";
    const Breath maximised = breathesAlone("maximised", {});

    // Minimised and brought back by a second launch: maximised still, breathing the same lamp.
    readAppLog();
    appLogMark = appLog.size();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), *window});
    EXPECT_TRUE(waitForLog("machine page: hidden", patience)) << "the minimised page breathes on";
    QProcess second;
    second.setProcessEnvironment(environment(pulse.address()));
    second.start(executable, {});
    ASSERT_TRUE(second.waitForFinished(static_cast<int>(patience * 1000)));
    EXPECT_TRUE(waitForLog("machine page: shown", patience)) << "the restored page stays hidden";
    EXPECT_TRUE(waitUntil(isMaximised, patience)) << "the window came back at another size";
    const Breath again = breathesAlone("maximised, minimised and shown again", {});
    EXPECT_LE((again.region.center() - maximised.region.center()).manhattanLength(), 8)
        << "the lamp moved";

    ASSERT_TRUE(maximise(false)) << "still maximised";
    sameAsFirst("maximised and back", breathesAlone("maximised and back", home));

    readAppLog();
    appLogMark = appLog.size();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), *window});
    EXPECT_TRUE(waitForLog("machine page: hidden", patience)) << "the minimised page breathes on";
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), *window});
    EXPECT_TRUE(waitForLog("machine page: shown", patience)) << "the restored page stays hidden";
    sameAsFirst("minimised and restored", breathesAlone("minimised and restored", home));

    // Wholly covered by another window the page draws nothing either. A compositing manager
    // composes every window itself, so the X server never says one is covered there.
    if (compositing == TestDesktop::Compositing::none) {
        readAppLog();
        appLogMark = appLog.size();
        {
            const ScreenCover cover;
            EXPECT_TRUE(waitForLog("machine page: hidden", patience))
                << "the covered page breathes on";
        }
        EXPECT_TRUE(waitForLog("machine page: shown", patience))
            << "the uncovered page stays hidden";
        sameAsFirst("covered and uncovered", breathesAlone("covered and uncovered", home));
    }
}

TEST_F(MachineRestLaunch, TheLampBreathesAloneOnEveryRoadUnderAWindowManager) {
    breathesAloneOnEveryRoad(TestDesktop::Compositing::none);
}

TEST_F(MachineRestLaunch, TheLampBreathesAloneOnEveryRoadUnderACompositingManager) {
    breathesAloneOnEveryRoad(TestDesktop::Compositing::on);
}

} // namespace
} // namespace kestrune::test
