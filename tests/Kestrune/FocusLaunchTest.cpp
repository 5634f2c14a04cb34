#include "LaunchFixture.h"
#include "LessonLetters.h"

#include <QDir>

#include <gmock/gmock.h>

#include <iostream>

namespace kestrune::test {
namespace {

// The fill of the prominent buttons (the welcome's Continue, the Learn sheet's Start).
const QColor ink(29, 29, 31);
// The fill of a picker's chosen segment.
const QColor accent(10, 102, 255);

// A horizontal run of one colour: its row and its ends.
struct ColourRun {
    int y = 0;
    int left = 0;
    int right = 0;
    QPoint middle() const { return QPoint((left + right) / 2, y); }
};

// The widest run of `color` in rows `from`..`to` of a picture, on the middle row of its shape.
std::optional<ColourRun> widestRun(const QImage& image, QColor color, int from, int to) {
    std::optional<ColourRun> best;
    for (int y = std::max(0, from); y < std::min(to, image.height()); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool in = x < image.width() && near(image.pixelColor(x, y), color);
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                if (!best || x - 1 - start > best->right - best->left) {
                    best = ColourRun{y, start, x - 1};
                }
                start = -1;
            }
        }
    }
    // Its row the middle of the shape's rows there (a button's first row is as wide as all).
    if (best) {
        const int x = best->left + 3; // clear of a title inside
        int bottom = best->y;
        while (bottom + 1 < image.height() && near(image.pixelColor(x, bottom + 1), color)) {
            ++bottom;
        }
        best->y = (best->y + bottom) / 2;
    }
    return best;
}

// The user reaches a control only by Tab or by clicking it: a click that ends a panel, a run or
// a step leaves the keyboard with the instrument, so the next Space keys and presses no button.
struct FocusLaunch : LaunchTest {
    QString window;
    ServerKeyTimes stamps;
    // Where the last markLog() left the log, for what took the focus since.
    qsizetype focusMark = 0;

    QRect frame() const { return windowFrame(window); }
    QRect whole() const { return QRect(QPoint(0, 0), frame().size()); }

    void clickAt(QPoint at) { click(window, at); }

    QImage settledPicture() {
        stillOnScreen(frame(), whole());
        return screenPart(frame(), whole());
    }

    // The widest run of `color` in the lower half of the window at rest, once one shows; none
    // when none shows within the test's patience.
    std::optional<ColourRun> lowerRun(QColor color) {
        std::optional<ColourRun> run;
        waitUntil(
            [&] {
                const QImage shown = settledPicture();
                run = widestRun(shown, color, shown.height() / 2, shown.height());
                return run.has_value();
            },
            patience);
        return run;
    }

    // Starts the application with its own sound server and waits for its window with the
    // machine drawn and the keyboard's focus.
    void start() {
        ASSERT_NO_FATAL_FAILURE(startPulse());
        const std::optional<QString> shown = startDrawn();
        ASSERT_TRUE(shown) << "no window; exit code " << application.exitCode();
        window = *shown;
    }

    // What the keying log last named as focused since markLog(); empty when nothing took the
    // focus.
    QString lastFocus() {
        readAppLog();
        const qsizetype at = appLog.lastIndexOf("focus: ");
        if (at < focusMark) {
            return {};
        }
        const qsizetype end = appLog.indexOf('\n', at);
        return QString::fromUtf8(appLog.mid(at + 7, end < 0 ? -1 : end - at - 7)).trimmed();
    }

    void markLog() {
        readAppLog();
        appLogMark = appLog.size();
        focusMark = appLogMark;
    }

    // A short press of Space keys the instrument: the controller takes its edge, and no
    // control had the focus to take it instead.
    ::testing::AssertionResult spaceKeys() {
        focus(window);
        markLog();
        const qsizetype from = appLogMark;
        pressSpace({0.08}, 0.1);
        if (!waitForLog("key up at", patience)) {
            readAppLog();
            return ::testing::AssertionFailure()
                   << "Space did not key; the log since: " << appLog.mid(from).toStdString();
        }
        if (appLog.indexOf("no key here", from) >= 0) {
            return ::testing::AssertionFailure() << "a control took Space";
        }
        return ::testing::AssertionSuccess();
    }

    // The instrument's edges are not what Space does: a control holds the focus.
    ::testing::AssertionResult spacePressesAControl() {
        focus(window);
        markLog();
        pressSpace({0.08}, 0.1);
        if (waitForLog("a text or a control has the focus", patience)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "Space keyed with a control focused";
    }
};

TEST_F(FocusLaunch, TheWelcomesContinueClickedLeavesSpaceKeying) {
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> shown = startShown(QProcess::SeparateChannels);
    ASSERT_TRUE(shown) << "no window; exit code " << application.exitCode();
    window = *shown;
    ASSERT_TRUE(waitForLog("welcome: the reveal", patience));
    focus(window);
    ASSERT_TRUE(waitForLog("key thread: the window has the focus", patience));
    settledPicture();

    // Up to the first message, each letter keyed when the welcome asks for it; a letter the
    // busy machine stretched is asked again.
    const std::pair<std::vector<double>, const char*> steps[] = {
        {{0.08}, "welcome: asks E"},
        {{0.1}, "welcome: asks T"},
        {{0.4}, "welcome: SOS with 0 right"},
        {{0.1, 0.1, 0.1}, "welcome: SOS with 1 right"},
        {{0.3, 0.3, 0.3}, "welcome: SOS with 2 right"},
        {{0.1, 0.1, 0.1}, "welcome: the finale"},
    };
    for (const auto& [presses, next] : steps) {
        bool asked = false;
        for (int round = 0; round < 3 && !asked; ++round) {
            const KeyedRun keyed = pressSpace(presses, 0.1, stamps);
            asked = waitForLog(next, 5.0);
            if (!asked && (keyed.steady || !stamps.ok())) {
                break;
            }
        }
        ASSERT_TRUE(asked) << "the welcome did not say \"" << next << "\"";
    }

    // Continue, the finale's ink button, clicked with the mouse.
    const QImage finale = settledPicture();
    const std::optional<ColourRun> button =
        widestRun(finale, ink, finale.height() - 70, finale.height());
    ASSERT_TRUE(button) << "no Continue on the finale";
    markLog();
    clickAt(button->middle());
    ASSERT_TRUE(waitForLog("welcome: make it yours", patience));
    settledPicture();
    EXPECT_THAT(lastFocus().toStdString(), ::testing::Not(::testing::HasSubstr("Reset View")));
    EXPECT_TRUE(spaceKeys()) << "after Continue";
}

TEST_F(FocusLaunch, ARunEndedByClickLeavesSpaceKeyingAndEscapeTakesTheKeyboardBackFromTab) {
    // Chapter 1 done, its letters met: the drills are open.
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1,
        "lessons": {"1": {"completed": "2026-01-01"}},
        "characters": {
            "E": {"attempts": [], "box": 1, "due": "2026-01-01", "introduced": "2026-01-01"},
            "T": {"attempts": [], "box": 1, "due": "2026-01-01", "introduced": "2026-01-01"},
            "A": {"attempts": [], "box": 1, "due": "2026-01-01", "introduced": "2026-01-01"}}})");
    ASSERT_NO_FATAL_FAILURE(start());
    settledPicture();

    // Home → the Learn sheet → the course map → Practice, right of Course on the switch.
    clickAt(QPoint(16 + 16 + 30, frame().height() - 14 - 22));
    const std::optional<ColourRun> course = lowerRun(accent);
    ASSERT_TRUE(course) << "no Learn switch after clicking the Learn sheet";
    clickAt(QPoint(course->right + 12, course->y));
    ASSERT_TRUE(waitForLog("place: learn(practice)", patience));

    // The chooser's row of Start buttons, the daily review's in ink: the listening drill's is
    // the last, on the card at the right.
    const std::optional<ColourRun> daily = lowerRun(ink);
    ASSERT_TRUE(daily) << "no Start on the practice chooser";
    const QImage chooser = settledPicture();
    std::vector<QPoint> startRow = darkWordsOnRow(chooser, daily->y);
    ASSERT_FALSE(startRow.empty());
    ASSERT_GT(startRow.back().x(), chooser.width() * 2 / 3) << "no Start on the listening card";
    markLog();
    clickAt(startRow.back());
    ASSERT_TRUE(waitForLog("place: drill", patience))
        << "the drill did not start; Start clicked at " << startRow.back().x() << ","
        << startRow.back().y();
    stillOnScreen(frame(), whole());

    // An answer typed: the answer field takes it, and with it the focus.
    markLog();
    keys({QStringLiteral("e")});
    ASSERT_TRUE(waitForLog("focus: ", patience)) << "the typed answer found no field";

    // End, the last word of the run's header, clicked with the mouse.
    const QImage drill = settledPicture();
    std::optional<int> header;
    for (int y = drill.height() / 2; y < drill.height() && !header; ++y) {
        for (int x = 12; x < 60; ++x) {
            if (drill.pixelColor(x, y).lightness() < 120) {
                header = y + 5;
                break;
            }
        }
    }
    ASSERT_TRUE(header) << "no header on the drill";
    const std::vector<QPoint> headerWords = darkWordsOnRow(drill, *header);
    ASSERT_FALSE(headerWords.empty());
    markLog();
    clickAt(headerWords.back());
    ASSERT_TRUE(lowerRun(accent)) << "End did not lead back to the practice chooser";
    EXPECT_THAT(lastFocus().toStdString(), ::testing::Not(::testing::HasSubstr("Home")));
    EXPECT_TRUE(spaceKeys()) << "after End";

    // Escape after a Tab: Tab leads to the toolbar's Home, which then takes Space; Escape gives
    // the keyboard back.
    bool onHome = false;
    for (int k = 0; k < 40 && !onHome; ++k) {
        markLog();
        keys({QStringLiteral("Tab")});
        ASSERT_TRUE(waitForLog("focus: ", patience)) << "Tab moved the focus nowhere";
        onHome = lastFocus() == QStringLiteral("Home");
    }
    ASSERT_TRUE(onHome) << "Tab never reached Home";
    ASSERT_TRUE(spacePressesAControl()) << "Space did not go to the focused Home";
    markLog();
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitForLog("focus: ", patience)) << "Escape left the focus on Home";
    EXPECT_TRUE(spaceKeys()) << "after Escape";
}

// The last word of a lesson keyed with Space ends it; the Write pillar clicked on the summary
// opens Write with the keyboard still the instrument's.
TEST_F(FocusLaunch, ALessonEndedWithSpaceThenWriteClickedLeavesSpaceKeying) {
    // Chapter 1's lesson met its letters and sent them: it goes on with its words.
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1,
        "lessons": {"1": {"steps": ["meet", "send"]}}})");
    ASSERT_NO_FATAL_FAILURE(start());
    settledPicture();

    // Home → the Learn sheet → the course map → chapter 1's Start, the ink button.
    clickAt(QPoint(16 + 16 + 30, frame().height() - 14 - 22));
    ASSERT_TRUE(waitForLog("place: learn(course)", patience));
    const std::optional<ColourRun> start = lowerRun(ink);
    ASSERT_TRUE(start) << "no Start on chapter 1";
    clickAt(start->middle());
    focus(window);

    // Each word the card shows, keyed letter by letter; a word the busy machine stretched out
    // of shape, or read off a card still sliding in, is asked again at the end of the step.
    const int cardLeft = frame().width() / 2 - 226;
    const QRect glyphSide(cardLeft, frame().height() - 200, 132, 140);
    const auto shownLetters = [&](double seconds) {
        return steadyLetters(frame(), glyphSide, seconds);
    };
    int items = 0;
    for (; items < 12; ++items) {
        const QString letters = shownLetters(items == 0 ? patience : 3);
        if (letters.isEmpty()) {
            break; // the summary
        }
        ASSERT_FALSE(letters.contains(u'?')) << letters.toStdString();
        stillOnScreen(frame(), whole(), 2);
        const QImage card = screenPart(frame(), glyphSide);
        for (const QChar letter : letters) {
            markLog();
            keyLetter(letter, stamps);
            waitForLog("keying: letter ", 5);
        }
        // A word keyed right moves on by itself a moment later. A wrong one waits for Next: its
        // grade strip checks the letters that were right in the accent too, so the accent alone
        // does not tell the two apart.
        const auto movedOn = [&] { return screenPart(frame(), glyphSide) != card; };
        if (!waitUntil(movedOn, 8)) {
            // Not graded right: Next, and the word comes back.
            stillOnScreen(frame(), whole(), 2);
            focus(window);
            keys({QStringLiteral("Return")});
            waitUntil(movedOn, patience);
        }
    }
    ASSERT_GT(items, 0) << "the lesson showed no word";
    ASSERT_LT(items, 12) << "the lesson did not end";
    settledPicture();

    // The Write pillar, clicked on the summary.
    markLog();
    openPillar(window, -16);
    ASSERT_TRUE(waitForLog("place: write", patience));
    settledPicture();
    EXPECT_THAT(lastFocus().toStdString(), ::testing::Not(::testing::HasSubstr("Home")));
    EXPECT_TRUE(spaceKeys()) << "after the lesson and Write";
}

// Write and Transcribe give their field the focus as they open, so Ctrl+V pastes at once; the
// speed box of Write takes typed digits, not the message.
TEST_F(FocusLaunch, TheFieldsTakeTheFocusAsTheirPlaceOpensAndTheSpeedBoxTakesTyping) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(start());

    // Write, the middle pillar, clicked: the message takes the focus, so Ctrl+V right away
    // pastes into it.
    QGuiApplication::clipboard()->setText(QStringLiteral("hi"));
    markLog();
    openPillar(window, -16);
    ASSERT_TRUE(waitForLog("place: write", patience));
    EXPECT_TRUE(waitForLog("focus: Message", patience)) << "the message did not take the focus";
    keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(waitUntil([&] { return copiedText(window) == QStringLiteral("hi"); }, patience))
        << "Ctrl+V did not paste into the message; clipboard: "
        << QGuiApplication::clipboard()->text().toStdString();

    // Type mode, with "hi" in the message: the speed box, the first box left on the bottom bar.
    keys({QStringLiteral("End"), QStringLiteral("x"), QStringLiteral("BackSpace")});
    ASSERT_TRUE(waitUntil([&] { return copiedText(window) == QStringLiteral("hi"); }, patience));
    const QImage typeMode = settledPicture();
    std::optional<QPoint> box;
    for (int y = typeMode.height() - 8; y > typeMode.height() - 70 && !box; --y) {
        int run = 0;
        for (int x = 0; x < typeMode.width() / 2; ++x) {
            run = typeMode.pixelColor(x, y) == QColor(Qt::white) ? run + 1 : 0;
            if (run >= 30) {
                box = QPoint(x - 20, y);
                break;
            }
        }
    }
    ASSERT_TRUE(box) << "no speed box on the bottom bar";
    clickAt(*box);
    keys({QStringLiteral("BackSpace"), QStringLiteral("2"), QStringLiteral("5"),
          QStringLiteral("Return")});
    EXPECT_TRUE(
        waitUntil([&] { return readData(QStringLiteral("settings.json")).contains("\"wpm\": 25"); },
                  patience))
        << readData(QStringLiteral("settings.json")).toStdString();
    EXPECT_EQ(copiedText(window), QStringLiteral("hi")) << "the typed digits went to the message";
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        machineShown(frame());
        settledPicture();
        windowPicture(window).save(QDir(shots).filePath(QStringLiteral("write-speed-focus.png")));
    }

    // Transcribe, the last pillar: Ctrl+V pastes into the Morse field.
    QGuiApplication::clipboard()->setText(QStringLiteral("... --- ..."));
    openPillar(window, 60);
    ASSERT_TRUE(waitForLog("place: transcribe", patience));
    keys({QStringLiteral("ctrl+v")});
    EXPECT_TRUE(waitUntil([&] { return copiedText(window) == QStringLiteral("SOS"); }, patience))
        << "Ctrl+V did not paste into the Morse field";
    EXPECT_EQ(terminate(), 0);
}

} // namespace
} // namespace kestrune::test
