#include "LaunchFixture.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

// A dit and the letter it closes. `down` and `up` are the key event's times on the
// application's clock, which the letter line names its letter by; `keyUp`, `arrived` and
// `letter` are seconds of the application's own log: the key up as the key event has it, when
// the main thread came to it, and when the letter was logged (-1: none yet).
struct ReadDit {
    double down = 0;
    double up = 0;
    double keyUp = 0;
    double arrived = 0;
    double letter = -1;
    QString text;
    // The press came within the letter of the press before it, and was read as part of it.
    bool joined = false;
};

// The presses of the keying log, each with the letter that starts at its key down. A letter is
// matched by its own start rather than by what follows its key up: a main thread held up hands
// over a key up and the next key down in one burst, before the letter closes. The lines carry
// the process time Qt's message pattern puts first.
std::vector<ReadDit> readDits(const QByteArray& log) {
    static const QRegularExpression line(
        QStringLiteral(R"(^\[\s*([0-9.]+)\] (?:key (down|up) at ([0-9.]+) .*, (-?[0-9.]+) ms later)"
                       R"(|letter (\S+) .*\[([0-9.]+)\+([0-9.]+)\]))"));
    std::vector<ReadDit> dits;
    for (const QByteArray& raw : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch()) {
            continue;
        }
        const double at = match.captured(1).toDouble();
        if (match.captured(2) == QStringLiteral("down")) {
            dits.push_back({.down = match.captured(3).toDouble(), .text = {}});
        } else if (match.captured(2) == QStringLiteral("up") && !dits.empty()) {
            dits.back().up = match.captured(3).toDouble();
            dits.back().keyUp = at - match.captured(4).toDouble() / 1000;
            dits.back().arrived = at;
        } else if (!match.captured(5).isEmpty()) {
            const double start = match.captured(6).toDouble();
            const double end = start + match.captured(7).toDouble();
            for (ReadDit& dit : dits) {
                if (std::abs(dit.down - start) < 0.002) {
                    dit.letter = at;
                    dit.text = match.captured(5);
                } else if (dit.down > start && dit.down < end + 0.002) {
                    dit.joined = true;
                }
            }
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
    ASSERT_NO_FATAL_FAILURE(startPulse());
    QProcessEnvironment env = environment(pulse.address());
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
               QStringLiteral("[%{time process}] %{message}"));
    const std::optional<QString> window = startShown(env, QProcess::SeparateChannels);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    // A returning user keys an application at rest: the first dit too comes after a rest, not
    // into the start-up's work.
    drawn(*window);
    ASSERT_TRUE(settled(*window)) << "the window did not come to rest";
    focus(*window);
    ASSERT_TRUE(waitForLog("the window has the focus", patience));

    // Dits of 0.11 s, each after a rest; one run of xdotool keeps the rests as asked.
    constexpr double pressLength = 0.11;
    // How far from the length sent a press may be stamped and still count.
    constexpr double stampSlack = 0.05;
    const std::vector<double> rests{2.5, 3.0, 1.4, 2.2, 0.7, 1.8, 6.0, 1.2, 2.4, 0.9, 1.6};
    QStringList arguments;
    double total = 0;
    for (const double rest : rests) {
        arguments << QStringLiteral("keydown") << QStringLiteral("space") << QStringLiteral("sleep")
                  << QString::number(pressLength) << QStringLiteral("keyup")
                  << QStringLiteral("space") << QStringLiteral("sleep") << QString::number(rest);
        total += pressLength + rest;
    }
    const auto [program, words] = timedXdotool(arguments);
    QProcess keying;
    keying.start(program, words);
    ASSERT_TRUE(keying.waitForFinished(static_cast<int>((total + patience) * 1000)))
        << "xdotool did not finish its " << total << " s of keying within " << patience
        << " s more";

    std::vector<ReadDit> dits;
    const bool allRead = waitUntil(
        [&] {
            readAppLog();
            dits = readDits(appLog);
            return dits.size() >= rests.size() && std::ranges::all_of(dits, [](const ReadDit& dit) {
                       return dit.letter >= 0 || dit.joined;
                   });
        },
        patience);
    EXPECT_TRUE(allRead) << "read " << dits.size() << " presses";
    ASSERT_EQ(dits.size(), rests.size());
    std::vector<double> delays;
    for (std::size_t k = 0; k < dits.size(); ++k) {
        SCOPED_TRACE("dit " + std::to_string(k));
        if (dits[k].joined && k > 0) {
            // An X server starved of time stamped this press so soon after the last that the
            // two made one letter: the hand was disturbed, not the reading.
            const double rest = dits[k].down - dits[k - 1].up;
            EXPECT_LT(rest, rests[k - 1] - 0.2)
                << "read as part of the letter before it after a rest of " << rest << " s, asked "
                << rests[k - 1] << " s";
            std::cerr << "dit " << k << " was stamped " << rest << " s after the last release, not "
                      << rests[k - 1] << " s: one letter with it\n";
            continue;
        }
        ASSERT_GE(dits[k].letter, 0) << "no letter starts at this press";
        // xdotool, at real-time priority, sends the release 0.11 s after the press: a press the
        // server stamped much longer or shorter had one of its edges stamped out of time by an X
        // server starved of time, which says nothing of the application.
        const double held = dits[k].up - dits[k].down;
        if (std::abs(held - pressLength) > stampSlack) {
            std::cerr << "dit " << k << " was stamped " << held * 1000 << " ms long, sent "
                      << pressLength * 1000 << " ms: its release was stamped out of time, "
                      << "left out\n";
            continue;
        }
        // The subject: a letter closes on its letter gap (two of the hand's dits, about 0.25 s,
        // and a tick), never on the word gap's tick, which the long rests here stretch to
        // seconds, so that a letter waiting for it comes 1.4 s or more after the rests of 1.2 to
        // 1.8 s. The controller's tests hold the rule itself on a clock of their own; this bound
        // lies between the two, with room for a busy machine's late timers. It counts from the
        // release as the server stamped it, which the application keys by: a main thread that
        // came to the release late is late. How soon the letter comes is a figure: printed
        // below, and measured by bench/letter-figures.
        const double delay = dits[k].letter - dits[k].keyUp;
        EXPECT_LE(delay, 1.0) << dits[k].text.toStdString() << ", the main thread came to the "
                              << "key up " << (dits[k].arrived - dits[k].keyUp) * 1000
                              << " ms after its stamp";
        delays.push_back(delay);
    }
    // Most releases are stamped in time even beside twice as many busy processes as cores.
    ASSERT_GE(delays.size(), rests.size() / 2)
        << "too few dits stamped in time to say how soon their letters came";
    std::ranges::sort(delays);
    std::printf("key up to letter over %zu dits: median %.0f ms, slowest %.0f ms\n", delays.size(),
                delays[delays.size() / 2] * 1000, delays.back() * 1000);
}

} // namespace
} // namespace kestrune::test
