#include "LaunchFixture.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

// A dit's key up and the letter it closes, in seconds of the application's own log: the key up
// as the key event has it, before the main thread came to it.
struct ReadDit {
    double keyUp = 0;
    double letter = 0;
    QString text;
};

// The key ups of the keying log and, for each, the first letter logged after it and before the
// next key down. The lines carry the process time Qt's message pattern puts first.
std::vector<ReadDit> readDits(const QByteArray& log) {
    static const QRegularExpression line(QStringLiteral(
        R"(^\[\s*([0-9.]+)\] (key (down|up) at \S+ .*, (-?[0-9.]+) ms later|letter (\S+) ))"));
    std::vector<ReadDit> dits;
    bool open = false;
    for (const QByteArray& raw : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch()) {
            continue;
        }
        const double at = match.captured(1).toDouble();
        if (match.captured(3) == QStringLiteral("up")) {
            dits.push_back({at - match.captured(4).toDouble() / 1000, -1, {}});
            open = true;
        } else if (match.captured(3) == QStringLiteral("down")) {
            open = false;
        } else if (open && !match.captured(5).isEmpty()) {
            dits.back().letter = at;
            dits.back().text = match.captured(5);
            open = false;
        }
    }
    return dits;
}

TEST_F(LaunchTest, EverySingleDitOfAReturningUserIsReadWithinItsLetterGapAfterAnyRest) {
    // A returning user on Home: 22 wpm with the gaps at 8 wpm, a hand unit of 0.11 s. Rests
    // longer than the motor's run-on (1 s) but shorter than the word gap, which the long rests
    // before them stretch to seconds, once left the next dit's letter waiting for that word gap.
    writeData(QStringLiteral("settings.json"),
              R"({"version": 1, "instrument": {"timing": {"wpm": 22, "effectiveWPM": 8},
                  "keying": {"straight": {}}}, "sound": {"pitch": 640, "volume": 0.8,
                  "muted": false}})");
    writeData(QStringLiteral("progress.json"),
              R"({"onboardingDone": true, "handUnit": 0.11, "version": 1})");
    QTemporaryDir pulseFolder;
    PulseServer pulse(pulseFolder);
    const auto failure = pulse.start();
    ASSERT_FALSE(failure) << *failure;
    QProcessEnvironment env = environment(pulse.address());
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
               QStringLiteral("[%{time process}] %{message}"));
    application.setProcessEnvironment(env);
    application.setProcessChannelMode(QProcess::SeparateChannels);
    application.start(executable, {});
    const std::optional<QString> window = shownWindow(patience);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    {
        const QRect frame = windowFrame(*window);
        const QRect whole(QPoint(0, 0), frame.size());
        const QImage empty = screenPart(frame, whole);
        waitUntil([&] { return screenPart(frame, whole) != empty; }, patience);
    }
    focus(*window);
    ASSERT_TRUE(waitForLog("the window has the focus", patience));

    // Dits of 0.11 s, each after a rest; one run of xdotool keeps the rests as asked.
    const std::vector<double> rests{2.5, 3.0, 1.4, 2.2, 0.7, 1.8, 6.0, 1.2, 2.4, 0.9, 1.6};
    QStringList arguments;
    double total = 0;
    for (const double rest : rests) {
        arguments << QStringLiteral("keydown") << QStringLiteral("space") << QStringLiteral("sleep")
                  << QStringLiteral("0.11") << QStringLiteral("keyup") << QStringLiteral("space")
                  << QStringLiteral("sleep") << QString::number(rest);
        total += 0.11 + rest;
    }
    const auto [program, words] = timedXdotool(arguments);
    QProcess keying;
    keying.start(program, words);
    ASSERT_TRUE(keying.waitForFinished(static_cast<int>((total + patience) * 1000)));

    std::vector<ReadDit> dits;
    const bool allRead = waitUntil(
        [&] {
            readAppLog();
            dits = readDits(appLog);
            return dits.size() >= rests.size() &&
                   std::ranges::all_of(dits, [](const ReadDit& dit) { return dit.letter >= 0; });
        },
        patience);
    EXPECT_TRUE(allRead) << "read " << dits.size() << " key ups";
    ASSERT_EQ(dits.size(), rests.size());
    std::vector<double> delays;
    for (std::size_t k = 0; k < dits.size(); ++k) {
        SCOPED_TRACE("dit " + std::to_string(k));
        ASSERT_GE(dits[k].letter, 0) << "no letter before the next press";
        // The letter gap is two of the hand's dits (about 0.2 s); a busy machine may add to it,
        // but not the seconds a letter waited for the word gap's tick.
        const double delay = dits[k].letter - dits[k].keyUp;
        EXPECT_LE(delay, 0.6) << dits[k].text.toStdString();
        delays.push_back(delay);
    }
    std::ranges::sort(delays);
    std::printf("key up to letter over %zu dits: median %.0f ms, slowest %.0f ms\n", delays.size(),
                delays[delays.size() / 2] * 1000, delays.back() * 1000);
}

} // namespace
} // namespace kestrune::test
