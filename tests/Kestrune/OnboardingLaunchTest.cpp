#include "LaunchFixture.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

#include <iostream>

namespace kestrune::test {
namespace {

// The fill of the prominent button of a step (Continue, Done).
const QColor ink(29, 29, 31);

bool isInk(QColor seen) {
    return std::abs(seen.red() - ink.red()) < 6 && std::abs(seen.green() - ink.green()) < 6 &&
           std::abs(seen.blue() - ink.blue()) < 6;
}

// The prominent button in the bar at the bottom of the window (the widest run of ink there:
// letters in ink make only short runs, and the button's white title splits the rows it is on),
// as its left and right ends and the row through its middle.
struct InkRun {
    int left = 0;
    int right = 0;
    int y = 0;
};

std::optional<InkRun> prominentButton(const QImage& image) {
    std::optional<InkRun> found;
    for (int y = image.height() - 70; y < image.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const bool in = x < image.width() && isInk(image.pixelColor(x, y));
            if (in && start < 0) {
                start = x;
            } else if (!in && start >= 0) {
                if (x - start >= 30 && (!found || x - 1 - start >= found->right - found->left)) {
                    found = InkRun{start, x - 1, y};
                }
                start = -1;
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    // The button's rows: ink at the left edge of its fill, up and down from the widest row.
    const int x = found->left + 3;
    int top = found->y;
    int bottom = found->y;
    while (top > 0 && isInk(image.pixelColor(x, top - 1))) {
        --top;
    }
    while (bottom + 1 < image.height() && isInk(image.pixelColor(x, bottom + 1))) {
        ++bottom;
    }
    found->y = (top + bottom) / 2;
    return found;
}

// The runs of lettering on the row of `button` left of it, each its first and last column: the
// columns with a pixel darker than the bar within 8 rows of the button's, split where 12 or more
// columns stay clear (wider than a space between words, narrower than between buttons).
std::vector<std::pair<int, int>> lettering(const QImage& image, const InkRun& button) {
    std::vector<std::pair<int, int>> runs;
    int last = -100;
    for (int x = 0; x < button.left - 2; ++x) {
        bool dark = false;
        for (int y = button.y - 8; y <= button.y + 8 && !dark; ++y) {
            dark = qGray(image.pixel(x, y)) < 225;
        }
        if (!dark) {
            continue;
        }
        if (x - last >= 12) {
            runs.emplace_back(x, x);
        }
        runs.back().second = x;
        last = x;
    }
    return runs;
}

struct OnboardingLaunch : LaunchTest {
    QString window;
    ServerKeyTimes stamps;
    // How long each wait for a still screen took, for the message of a failure.
    std::string waits;

    void click(int x, int y) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QString::number(x), QString::number(y), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    // Keys a letter as presses of the given lengths on Space, 0.1 s apart, and waits for the
    // welcome's log to say `next`. A letter read wrong is asked again, so it is keyed again, but
    // only when the server stamped it off what was asked (a busy machine): a steady letter read
    // wrong is a failure.
    void keyTo(const std::vector<double>& presses, const QByteArray& next) {
        std::string keyed;
        for (int round = 0; round < 3; ++round) {
            const KeyedRun run = pressSpace(presses, 0.1, stamps);
            keyed += " [" + run.seen + "]";
            if (waitForLog(next, 5.0)) {
                return;
            }
            if (run.steady || !stamps.ok()) {
                break;
            }
            std::cerr << "keyed as [" << run.seen << "], not read as asked: keyed again\n";
        }
        FAIL() << "the welcome did not say \"" << next.toStdString() << "\"; keyed as" << keyed;
    }

    QImage settled() {
        const QRect frame = windowFrame(window);
        const QRect whole(QPoint(0, 0), frame.size());
        QElapsedTimer waited;
        waited.start();
        const bool still = stillOnScreen(frame, whole);
        waits += (still ? " " : " still moving after ") +
                 QString::number(waited.elapsed() / 1000.0, 'f', 1).toStdString() + " s";
        return windowPicture(window);
    }

    void save(const QImage& picture, const QString& name) {
        const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            picture.save(QDir(shots).filePath(name));
        }
    }

    // The Library's item files.
    QStringList libraryFiles() const {
        return QDir(QDir(dataFolder).filePath(QStringLiteral("Library")))
            .entryList({QStringLiteral("*.json")}, QDir::Files);
    }
};

TEST_F(OnboardingLaunch, AFirstStartIsWelcomedFromTheRevealToASavedSOSAndTheNextStartOpensHome) {
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> shown = startShown(QProcess::SeparateChannels);
    ASSERT_TRUE(shown) << "no window; exit code " << application.exitCode();
    window = *shown;
    {
        // The page has loaded once the window's picture first changes from the empty one.
        const QRect frame = windowFrame(window);
        const QRect whole(QPoint(0, 0), frame.size());
        const QImage empty = screenPart(frame, whole);
        if (!waitUntil([&] { return screenPart(frame, whole) != empty; }, patience)) {
            waits += " (the window's first picture stood for the whole wait)";
        }
    }
    ASSERT_TRUE(waitForLog("welcome: the reveal", patience));
    focus(window);
    ASSERT_TRUE(waitForLog("key thread: the window has the focus", patience))
        << "the key thread never saw the window take the focus";

    const QImage reveal = settled();
    save(reveal, QStringLiteral("onboarding-reveal.png"));
    EXPECT_FALSE(prominentButton(reveal)) << "the reveal offers only Skip";

    // Any press leaves the reveal; then E, T and SOS along with the ghosts. Each letter is keyed
    // once the welcome asks for it.
    ASSERT_NO_FATAL_FAILURE(keyTo({0.08}, "welcome: asks E"));
    save(settled(), QStringLiteral("onboarding-first-letter.png"));
    ASSERT_NO_FATAL_FAILURE(keyTo({0.1}, "welcome: asks T"));
    ASSERT_NO_FATAL_FAILURE(keyTo({0.4}, "welcome: SOS with 0 right"));
    save(settled(), QStringLiteral("onboarding-sos.png"));
    ASSERT_NO_FATAL_FAILURE(keyTo({0.1, 0.1, 0.1}, "welcome: SOS with 1 right"));
    ASSERT_NO_FATAL_FAILURE(keyTo({0.3, 0.3, 0.3}, "welcome: SOS with 2 right"));
    ASSERT_NO_FATAL_FAILURE(keyTo({0.1, 0.1, 0.1}, "welcome: the finale"));
    const QImage finale = settled();
    const std::optional<InkRun> continueButton = prominentButton(finale);
    save(finale, QStringLiteral("onboarding-finale.png"));
    ASSERT_TRUE(continueButton) << "no Continue on the finale; the screen settled in" << waits;
    EXPECT_TRUE(libraryFiles().isEmpty()) << "nothing is saved before Save";

    // The quiet buttons' titles left of Continue, from the right: "Share Tape Image" (disabled,
    // paler), "Save", "Copy Text". Save is the second run of lettering from the right.
    const std::vector<std::pair<int, int>> titles = lettering(finale, *continueButton);
    ASSERT_GE(titles.size(), 3u);
    const std::pair<int, int> saveTitle = titles[titles.size() - 2];
    click((saveTitle.first + saveTitle.second) / 2, continueButton->y);
    std::string seen = "continue at " + std::to_string(continueButton->left) + "-" +
                       std::to_string(continueButton->right) + "," +
                       std::to_string(continueButton->y) + "; titles";
    for (const auto& [from, to] : titles) {
        seen += " " + std::to_string(from) + "-" + std::to_string(to);
    }
    ASSERT_TRUE(waitUntil([&] { return !libraryFiles().isEmpty(); }, patience))
        << "Save wrote no Library item; " << seen;
    save(settled(), QStringLiteral("onboarding-saved.png"));
    const QStringList items = libraryFiles();
    ASSERT_EQ(items.size(), 1);
    const QByteArray item = readData(QStringLiteral("Library/") + items.front());
    EXPECT_THAT(item.toStdString(), ::testing::HasSubstr("\"source\": \"welcome\""));
    EXPECT_THAT(item.toStdString(), ::testing::HasSubstr("\"name\": \"SOS\""));
    EXPECT_THAT(item.toStdString(), ::testing::HasSubstr("\"tape\""));

    click((continueButton->left + continueButton->right) / 2, continueButton->y);
    const QImage sheet = settled();
    save(sheet, QStringLiteral("onboarding-make-it-yours.png"));
    // The sheet without a mouse: Tab reaches the chosen finish (one stop for the swatches), the
    // key recorder, the key picker and the Tone slider, in reading order, each with its ring.
    QStringList reached;
    for (int k = 0; k < 16 && !reached.contains(QStringLiteral("Tone")); ++k) {
        readAppLog();
        appLogMark = appLog.size();
        const QImage before = windowPicture(window);
        keys({QStringLiteral("Tab")});
        ASSERT_TRUE(waitForLog("focus: ", patience)) << "Tab moved the focus nowhere";
        const qsizetype end = appLog.indexOf('\n', appLogMark);
        reached << QString::fromUtf8(appLog.mid(appLogMark, end < 0 ? -1 : end - appLogMark));
        const QImage after = settled();
        EXPECT_NE(after, before) << reached.back().toStdString() << " shows no focus";
        if (reached.back() == u"Silver") {
            save(after, QStringLiteral("onboarding-make-it-yours-focus.png"));
        }
    }
    const QStringList sheetStops{"Silver", "Space", "Key", "Tone"};
    QStringList inOrder;
    for (const QString& stop : reached) {
        if (sheetStops.contains(stop)) {
            inOrder << stop;
        }
    }
    EXPECT_EQ(inOrder, sheetStops) << reached.join(u'|').toStdString();
    const std::optional<InkRun> done = prominentButton(sheet);
    ASSERT_TRUE(done) << "no Done on the sheet";
    click((done->left + done->right) / 2, done->y);
    ASSERT_TRUE(waitUntil(
        [&] {
            return readData(QStringLiteral("progress.json")).contains("\"onboardingDone\": true");
        },
        patience))
        << readData(QStringLiteral("progress.json")).toStdString();
    // The calibration's hand unit is kept, within its range.
    const auto progress =
        QJsonDocument::fromJson(readData(QStringLiteral("progress.json"))).object();
    ASSERT_TRUE(progress.contains(QStringLiteral("handUnit")));
    EXPECT_GE(progress[QStringLiteral("handUnit")].toDouble(), 0.03);
    EXPECT_LE(progress[QStringLiteral("handUnit")].toDouble(), 0.4);

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);

    // The next start opens home: the toolbar shows the places again, which the welcome hides.
    application.start(executable, {});
    const std::optional<QString> again = shownWindow(patience);
    ASSERT_TRUE(again);
    window = *again;
    const QImage home = settled();
    save(home, QStringLiteral("onboarding-next-start.png"));
    const QRect toolbar(0, 0, std::min(home.width(), reveal.width()), 40);
    EXPECT_NE(home.copy(toolbar), reveal.copy(toolbar));
    EXPECT_FALSE(prominentButton(home) && prominentButton(home)->y > home.height() - 40)
        << "no welcome bar";
    EXPECT_EQ(libraryFiles().size(), 1);
    terminate();
}

} // namespace
} // namespace kestrune::test
