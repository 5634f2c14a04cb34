// What a user meets at a start with nothing wrong: the machine's first picture is in the finish
// they chose, and a terminal they started it from stays empty through the start and the quit.

#include "LaunchFixture.h"

#include <QElapsedTimer>

#include <optional>

namespace kestrune::test {
namespace {

// How much of a look at the stage is the machine, and how much of that is in Midnight's blue
// (0x26324A, lit and shaded: blue well above red, no lighter than shaded metal). Silver, its
// shadows and the stage are grey.
struct StageLook {
    int machine = 0;
    int midnight = 0;
};

StageLook lookAt(const QImage& part) {
    StageLook look;
    for (int y = 0; y < part.height(); y += 2) {
        for (int x = 0; x < part.width(); x += 2) {
            const QColor c = part.pixelColor(x, y);
            if (c.lightness() < 200) {
                ++look.machine;
                look.midnight += c.blue() - c.red() >= 16 && c.blue() <= 170 ? 1 : 0;
            }
        }
    }
    return look;
}

// A returning user whose finish is Midnight: the first look at the stage that shows the machine
// shows it in Midnight, never a silver machine before it. The stage is looked at as fast as the
// X server answers, from the window's first showing on.
TEST_F(LaunchTest, TheMachinesFirstPictureIsInTheStoredFinish) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    writeData(QStringLiteral("settings.json"), R"({"version": 1, "finish": "midnight"})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startShown(QProcess::SeparateChannels);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    std::optional<StageLook> first;
    int looks = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QRect frame = windowFrame(*window);
            if (!frame.isValid()) {
                return false;
            }
            const QRect stage(frame.width() / 4, frame.height() / 4, frame.width() / 2,
                              frame.height() / 4);
            const StageLook look = lookAt(screenPart(frame, stage));
            ++looks;
            // A few dark pixels may be the window's own edge while it maps.
            if (look.machine > 200) {
                first = look;
                return true;
            }
            return false;
        },
        patience))
        << "the machine never showed";
    std::cerr << "the machine showed at look " << looks << ": " << first->machine
              << " machine pixels, " << first->midnight << " of them Midnight's\n";
    EXPECT_GT(first->midnight * 4, first->machine) << "the first picture was not in Midnight";
    EXPECT_EQ(terminate(), 0);
}

// Started from a terminal with no QT_LOGGING_RULES, a start that shows and draws the machine,
// sounds through the sound server, and a quit, write nothing on standard error. (The
// application's own lines are there for a run that turns their category on: the other launch
// tests read them.)
TEST_F(LaunchTest, AStartAndAQuitWriteNothingOnStandardError) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    QProcessEnvironment env = environment(pulse.address());
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("QT_LOGGING_CONF"));
    const std::optional<QString> window = startShown(env, QProcess::SeparateChannels);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    ASSERT_TRUE(drawn(*window));
    ASSERT_TRUE(machineShown(windowFrame(*window)));
    // The sound output has started once its stream stands on the server.
    const QString streams = QString::fromStdString(pulse.folder()) + QStringLiteral("/pactl.out");
    EXPECT_TRUE(waitUntil(
        [&] {
            if (!pulse.control({"list", "short", "sink-inputs"})) {
                return false;
            }
            QFile listed(streams);
            return listed.open(QIODevice::ReadOnly) && !listed.readAll().trimmed().isEmpty();
        },
        patience))
        << "no sound stream";
    ASSERT_EQ(terminate(), 0);
    // The web engine says so when its sandbox is turned off, as the test must (Chromium's sandbox
    // cannot start as root, as these tests run); a user's start leaves it on.
    QByteArray said = appLog;
    said.replace("Sandboxing disabled by user.\n", "");
    EXPECT_EQ(said.toStdString(), "");
}

} // namespace
} // namespace kestrune::test
