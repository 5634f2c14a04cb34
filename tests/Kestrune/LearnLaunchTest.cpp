#include "LaunchFixture.h"
#include "LessonLetters.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <iostream>
#include <set>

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

// The ink of buttons and letters.
const QColor ink(29, 29, 31);

// The ink button in the lower half of a picture: the middle of its rows of at least 40 ink pixels
// in a run (letters are narrower).
std::optional<QPoint> inkButton(const QImage& image) {
    qint64 x = 0;
    qint64 y = 0;
    qint64 rows = 0;
    for (int row = image.height() / 2; row < image.height(); ++row) {
        int start = -1;
        for (int column = 0; column <= image.width(); ++column) {
            const bool in = column < image.width() && near(image.pixelColor(column, row), ink);
            if (in && start < 0) {
                start = column;
            } else if (!in && start >= 0) {
                if (column - start >= 40) {
                    x += (start + column - 1) / 2;
                    y += row;
                    ++rows;
                }
                start = -1;
            }
        }
    }
    if (rows == 0) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(x / rows), static_cast<int>(y / rows));
}

// The pixels of the accent in a part of a picture.
int accentPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += isAccent(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The letter a recording sounds, or the code it heard when that is not E, T or A: its tones of
// at least 30 ms (clicks and ticks are shorter) read as dits below 130 ms and dahs above, as the
// machine sends at 18 WPM. Gaps under 25 ms, where a starved output ran dry, join a tone.
QString heardLetter(const std::vector<float>& samples) {
    QString code;
    const auto gap = static_cast<std::size_t>(0.025 * rate);
    std::size_t i = 0;
    while (i < samples.size()) {
        if (std::abs(samples[i]) <= 0.1f) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t last = i;
        while (i < samples.size() && i - last < gap) {
            if (std::abs(samples[i]) > 0.1f) {
                last = i;
            }
            ++i;
        }
        const double seconds = static_cast<double>(last - start) / rate;
        if (seconds >= 0.03) {
            code += seconds < 0.13 ? u'.' : u'-';
        }
    }
    if (code == u".") {
        return QStringLiteral("E");
    }
    if (code == u"-") {
        return QStringLiteral("T");
    }
    if (code == u".-") {
        return QStringLiteral("A");
    }
    return code;
}

// The first row from the middle of a picture down with dark pixels near its left edge: the
// header of a run or lesson (its title), or the Learn switch's row.
std::optional<int> firstRowOfText(const QImage& picture) {
    for (int y = picture.height() / 2; y < picture.height(); ++y) {
        for (int x = 12; x < 60; ++x) {
            if (picture.pixelColor(x, y).lightness() < 120) {
                return y + 5;
            }
        }
    }
    return std::nullopt;
}

struct LearnLaunch : LaunchTest {
    void click(const QString& window, int x, int y) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QString::number(x), QString::number(y), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    // Waits until the window's picture settles after a change, and returns it.
    QImage settledPicture(const QString& window) {
        const QRect frame = windowFrame(window);
        stillOnScreen(frame, QRect(QPoint(0, 0), frame.size()));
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
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startShown(QProcess::ForwardedErrorChannel);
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
    const QImage home = settledPicture(*window);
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
    const QImage course = settledPicture(*window);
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
    const QImage progress = settledPicture(*window);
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
    const QImage reference = settledPicture(*window);
    save(reference, QStringLiteral("learn-reference.png"));

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
}

TEST_F(LearnLaunch, ALessonKeyedOnTheStraightKeyThenAListeningDrillAndTheDailyReview) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    // Separate, for the keying log's word on each letter read.
    const std::optional<QString> window = startShown(QProcess::SeparateChannels);
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const QRect frame = windowFrame(*window);
    const QRect whole(QPoint(0, 0), frame.size());
    {
        const QImage empty = screenPart(frame, whole);
        waitUntil([&] { return screenPart(frame, whole) != empty; }, patience);
    }
    const auto focusWindow = [&] { focus(*window); };
    ServerKeyTimes stamps;

    // Home → the Learn sheet → the course map → chapter 1's Start.
    settledPicture(*window);
    click(*window, 16 + 16 + 30, frame.height() - 14 - 22);
    ASSERT_TRUE(
        waitUntil([&] { return chosenSegment(screenPart(frame, whole)).has_value(); }, patience))
        << "no Learn panel after clicking the Learn sheet";
    const std::optional<QPoint> start = inkButton(settledPicture(*window));
    ASSERT_TRUE(start) << "no Start button on chapter 1";
    click(*window, start->x(), start->y());
    focusWindow();

    // The card's two sides: the glyph on the left of the 452-point card, the art on the right.
    const int cardLeft = frame.width() / 2 - 226;
    const QRect glyphSide(cardLeft, frame.height() - 200, 132, 140);
    const QRect artSide(cardLeft + 138, frame.height() - 200, 452 - 144, 140);
    // The letters on the card once they stay the same for a few frames; empty when none show.
    const auto shownLetters = [&](double seconds) {
        return steadyLetters(frame, glyphSide, seconds);
    };

    // Meeting the letters: each new one is keyed once, and the next comes by itself.
    for (const QString& letter : {QStringLiteral("E"), QStringLiteral("T"), QStringLiteral("A")}) {
        ASSERT_TRUE(waitUntil([&] { return shownLetters(1) == letter; }, patience))
            << "the lesson does not meet " << letter.toStdString() << "; the card shows "
            << lettersIn(screenPart(frame, glyphSide)).toStdString();
        // The letter sounds once as it is met; the learner keys after it, and again when the
        // card says that it read another letter.
        bool taken = false;
        std::string keyed;
        for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
            // Sounded: the machine that sends it stands still again.
            stillOnScreen(frame, whole, 2);
            // The next card may show the same letter (the first single letter after A): any
            // change of the glyph's side is the next card.
            const QImage card = screenPart(frame, glyphSide);
            keyed += " [" + keyLetter(letter.front(), stamps).seen + "]";
            taken = waitUntil([&] { return screenPart(frame, glyphSide) != card; }, 4);
        }
        ASSERT_TRUE(taken) << letter.toStdString()
                           << " keyed on its meet card was not taken; keyed as" << keyed;
    }

    // Single letters, then words: each keyed right gets a grade strip with the accent's check
    // mark, and a second later the next item.
    std::set<QString> graded;
    bool pictured = false;
    int disturbed = 0;
    std::set<QString> missed;
    int items = 0;
    for (; items < 20; ++items) {
        const QString letters = shownLetters(3);
        if (letters.isEmpty()) {
            break; // the summary
        }
        ASSERT_FALSE(letters.contains(u'?')) << letters.toStdString();
        stillOnScreen(frame, whole, 2);
        std::string keyed;
        bool steady = true;
        for (const QChar letter : letters) {
            // Only this letter's word from the log counts.
            readAppLog();
            appLogMark = appLog.size();
            const KeyedRun run = keyLetter(letter, stamps);
            keyed += " [" + run.seen + "]";
            steady = steady && run.steady;
            // The next letter once the instrument has read this one: its gap has passed.
            waitForLog("keying: letter ", 5);
        }
        const bool right = waitUntil([&] { return accentPixels(screenPart(frame, artSide)) > 10; },
                                     steady ? patience : 5);
        if (!right && !steady && stamps.ok() && ++disturbed <= 2) {
            // The machine stretched the presses past what a steady hand keys: a miss of the
            // machine's, not of the reading. A missed item waits for Next (Return) and comes
            // back at the end of its step.
            std::cerr << letters.toStdString() << " was keyed as" << keyed
                      << " and not graded right\n";
            missed.insert(letters);
            // The wrong grade has shown and waits for Next.
            stillOnScreen(frame, whole, 2);
            focusWindow();
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            continue;
        }
        ASSERT_TRUE(right) << letters.toStdString() << " was not graded right; keyed as" << keyed;
        if (letters.size() == 1 && !missed.contains(letters)) {
            // A second try is not recorded as right.
            graded.insert(letters);
            if (!pictured && letters != u"A") {
                save(screenPart(frame, whole), QStringLiteral("learn-lesson.png"));
                pictured = true;
            }
        }
        ASSERT_TRUE(
            waitUntil([&] { return accentPixels(screenPart(frame, artSide)) == 0; }, patience))
            << "the lesson did not move on after " << letters.toStdString();
    }
    EXPECT_GE(items, 5 + 3) << "five letters and three words";
    EXPECT_TRUE(graded.contains(QStringLiteral("E")) || graded.contains(QStringLiteral("T")));

    // The summary: all right, so chapter 2 opens, said in the accent.
    const QRect card(cardLeft, frame.height() - 200, 452, 150);
    if (disturbed == 0) {
        EXPECT_TRUE(waitUntil([&] { return accentPixels(screenPart(frame, card)) > 10; }, patience))
            << "the summary does not say that chapter 2 is open";
    }
    // The card slides in with the summary.
    stillOnScreen(frame, whole);
    save(screenPart(frame, whole), QStringLiteral("learn-summary.png"));
    // Return presses Done: back on the course map.
    focusWindow();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    std::optional<SegmentRun> segment;
    ASSERT_TRUE(waitUntil(
        [&] {
            segment = chosenSegment(screenPart(frame, whole));
            return segment.has_value();
        },
        patience))
        << "Done on the summary did not lead back to the course";

    // The Practice screen, right of Course on the switch, once the switch stays in place.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!stillOnScreen(frame, whole)) {
                return false;
            }
            segment = chosenSegment(screenPart(frame, whole));
            return segment.has_value();
        },
        patience));
    const SegmentRun course = *segment;
    click(*window, course.right + 12, course.y);
    ASSERT_TRUE(waitUntil(
        [&] {
            segment = chosenSegment(screenPart(frame, whole));
            return segment && segment->left > course.right;
        },
        patience));
    // The chooser: the daily card's ink Start, and the row of Start buttons it stands in.
    std::optional<QPoint> daily;
    std::vector<QPoint> startRow;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!stillOnScreen(frame, whole)) {
                return false;
            }
            const QImage chooser = screenPart(frame, whole);
            daily = inkButton(chooser);
            startRow = daily ? darkWordsOnRow(chooser, daily->y()) : std::vector<QPoint>{};
            return daily && startRow.size() >= 3;
        },
        patience))
        << "no Start on the daily review card";

    // The listening drill: the machine sends a letter, the learner types what was heard.
    MonitorRecording recording(pulse, "listening");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();
    click(*window, startRow.back().x(), startRow.back().y());
    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 0.03;
        },
        patience);
    ASSERT_TRUE(tone) << "the listening drill sent nothing";
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return samples.size() - loudEnd(samples) > static_cast<std::size_t>(0.5 * rate);
        },
        patience));
    const QString heard = heardLetter(recording.samples(before));
    const bool understood = heard.size() == 1;
    // A drill on single characters takes a typed character as the answer at once: no Return,
    // which would then press Next. What a starved sound server broke up is answered with an E.
    focusWindow();
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"),
         understood ? heard.toLower() : QStringLiteral("e")});
    // The answer card shows the letter that was sent in place of the field; a right answer with
    // the accent's check mark beside it.
    const QRect answerSide(cardLeft, frame.height() - 200, 150, 140);
    ASSERT_TRUE(
        waitUntil([&] { return !lettersIn(screenPart(frame, answerSide)).isEmpty(); }, patience))
        << "the typed answer was not checked";
    if (understood) {
        // Only a wrong grade waits this out: a busy machine may draw the mark late.
        EXPECT_TRUE(waitUntil([&] { return accentPixels(screenPart(frame, card)) > 10; }, patience))
            << "the typed " << heard.toStdString() << " was not checked right";
    } else {
        ADD_FAILURE() << "the recording was not one of E, T and A: " << heard.toStdString();
    }
    const QImage drill = screenPart(frame, whole);
    save(drill, QStringLiteral("learn-listening.png"));

    // End, in the run's header, leads back to the chooser; the daily review starts there.
    const std::optional<int> header = firstRowOfText(drill);
    ASSERT_TRUE(header);
    const std::vector<QPoint> headerWords = darkWordsOnRow(drill, *header);
    ASSERT_FALSE(headerWords.empty());
    click(*window, headerWords.back().x(), headerWords.back().y());
    ASSERT_TRUE(
        waitUntil([&] { return chosenSegment(screenPart(frame, whole)).has_value(); }, patience))
        << "End did not lead back to the practice chooser";
    stillOnScreen(frame, whole);
    click(*window, daily->x(), daily->y());

    // The review's clock in the middle of its header ticks once a second.
    ASSERT_TRUE(
        waitUntil([&] { return !chosenSegment(screenPart(frame, whole)).has_value(); }, patience))
        << "the daily review did not start";
    std::optional<int> reviewHeader;
    ASSERT_TRUE(waitUntil(
        [&] {
            reviewHeader = firstRowOfText(screenPart(frame, whole));
            return reviewHeader.has_value();
        },
        patience));
    const QRect clock(frame.width() / 2 - 110, *reviewHeader - 10, 220, 20);
    const QImage shown = screenPart(frame, clock);
    // That it runs is the subject, not how evenly: a clock that stands still waits it out.
    EXPECT_TRUE(waitUntil([&] { return screenPart(frame, clock) != shown; }, patience))
        << "the review's clock stood still for " << patience << " s";
    save(windowPicture(*window), QStringLiteral("learn-review.png"));

    // Quitting keeps the lesson in the learning record.
    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
    const QByteArray record = readData(QStringLiteral("progress.json"));
    const QJsonObject lessons =
        QJsonDocument::fromJson(record).object().value(QStringLiteral("lessons")).toObject();
    EXPECT_TRUE(lessons.value(QStringLiteral("1")).toObject().contains(QStringLiteral("completed")))
        << record.toStdString();
    const QJsonObject characters =
        QJsonDocument::fromJson(record).object().value(QStringLiteral("characters")).toObject();
    for (const QString& letter : graded) {
        bool right = false;
        for (const QJsonValue attempt :
             characters.value(letter).toObject().value(QStringLiteral("attempts")).toArray()) {
            right = right || (attempt.toObject().value(QStringLiteral("kind")).toString() ==
                                  QStringLiteral("send") &&
                              attempt.toObject().value(QStringLiteral("correct")).toBool());
        }
        EXPECT_TRUE(right) << letter.toStdString() << " keyed right is not in the record";
    }
}

} // namespace
} // namespace kestrune::test
