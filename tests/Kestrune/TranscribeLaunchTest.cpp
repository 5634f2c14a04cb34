#include "LaunchFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <vector>

namespace kestrune::test {
namespace {

// The rows of the frosted sheets down a column of the window, top to bottom: runs of near-white
// rows at least 40 high.
std::vector<std::pair<int, int>> sheetRows(const QImage& picture, int x) {
    const auto white = [&](int y) {
        const QColor seen = picture.pixelColor(x, y);
        return seen.red() >= 248 && seen.green() >= 248 && seen.blue() >= 248;
    };
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < picture.height();) {
        if (!white(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < picture.height() && white(y)) {
            ++y;
        }
        if (y - top >= 40) {
            runs.emplace_back(top, y - 1);
        }
    }
    return runs;
}

// The input sheet, the upper of the place's two sheets, found right of the texts.
std::optional<QRect> inputSheet(const QImage& picture) {
    const int x = picture.width() * 4 / 5;
    const std::vector<std::pair<int, int>> runs = sheetRows(picture, x);
    if (runs.size() < 2) {
        return std::nullopt;
    }
    const auto [top, bottom] = runs[runs.size() - 2];
    const int row = top + 4;
    const auto white = [&](int at) {
        const QColor seen = picture.pixelColor(at, row);
        return seen.red() >= 248 && seen.green() >= 248 && seen.blue() >= 248;
    };
    int left = x;
    while (left > 0 && white(left - 1)) {
        --left;
    }
    int right = x;
    while (right + 1 < picture.width() && white(right + 1)) {
        ++right;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

class TranscribeLaunchTest : public LaunchTest {
protected:
    // Starts the application and goes to Transcribe from the toolbar once the machine is drawn.
    std::optional<QString> openTranscribe() {
        const std::optional<QString> window = startDrawn();
        if (window) {
            // Transcribe is the last pillar, right of the centre.
            openPillar(*window, 60);
        }
        return window;
    }

    // The words of the bar above the input sheet, left to right.
    std::vector<QPoint> barWords(const QString& window) {
        const QImage shown = windowPicture(window);
        const std::optional<QRect> sheet = inputSheet(shown);
        if (!sheet) {
            return {};
        }
        return wordsOnRow(shown, sheet->top() - 34, std::max(sheet->left() - 16, 0),
                          sheet->right() + 16);
    }

    void type(const QString& text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), text});
    }

    QString clicked(const QString& window, QPoint at) {
        QGuiApplication::clipboard()->clear();
        click(window, at);
        QString text;
        waitUntil(
            [&] {
                text = QGuiApplication::clipboard()->text();
                return !text.isEmpty();
            },
            patience);
        return text;
    }
};

TEST_F(TranscribeLaunchTest, TypedPastedAndMessageMorseReadSavesAndOutlivesARestart) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = openTranscribe();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();

    // Dots and dashes typed into the Morse field read as text.
    type(QStringLiteral("... --- ..."));
    ASSERT_TRUE(waitUntil([&] { return copiedText(*window) == QStringLiteral("SOS"); }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();

    // Cleared and pasted: the same.
    // (Copy Text of nothing leaves the clipboard alone: only the paste's reading shows the
    // field was emptied.)
    keys({QStringLiteral("ctrl+k")});
    QGuiApplication::clipboard()->setText(QStringLiteral("... --- ..."));
    keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(waitUntil([&] { return copiedText(*window) == QStringLiteral("SOS"); }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();

    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        machineShown(windowFrame(*window));
        windowPicture(*window).save(QDir(shots).filePath(QStringLiteral("transcribe.png")));
    }

    // Save, the last of the actions.
    std::vector<QPoint> words = barWords(*window);
    ASSERT_GE(words.size(), 4u) << "no bar above the input sheet";
    click(*window, words.back());
    const QDir library(QDir(dataFolder).filePath(QStringLiteral("Library")));
    QStringList saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            saved = library.entryList({QStringLiteral("*.json")}, QDir::Files);
            return saved.size() == 1;
        },
        patience))
        << "nothing saved in the Library folder";
    QFile item(library.filePath(saved.front()));
    ASSERT_TRUE(item.open(QIODevice::ReadOnly));
    const std::string itemBytes = item.readAll().toStdString();
    EXPECT_THAT(itemBytes, ::testing::HasSubstr("\"text\": \"SOS\""));
    EXPECT_THAT(itemBytes, ::testing::HasSubstr("\"kind\": \"transcript\""));
    EXPECT_THAT(itemBytes, ::testing::HasSubstr("\"source\": \"pasted\""));

    // More after the save is a draft again.
    type(QStringLiteral("   -.-."));
    ASSERT_TRUE(
        waitUntil([&] { return copiedText(*window) == QStringLiteral("SOS C"); }, patience));

    // The other direction: a typed message shows its Morse. The direction picker leads the bar.
    words = barWords(*window);
    ASSERT_GE(words.size(), 2u);
    {
        // The other direction's field has come in once the window changed and came to rest.
        const QRect frame = windowFrame(*window);
        const QRect whole(QPoint(0, 0), frame.size());
        const QImage before = screenPart(frame, whole);
        click(*window, words[1]);
        changedThenStill(frame, whole, before);
    }
    type(QStringLiteral("HELLO"));
    ASSERT_TRUE(
        waitUntil([&] { return copiedText(*window) == QStringLiteral("HELLO"); }, patience));
    // Copy Morse, the only action in this direction.
    words = barWords(*window);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(clicked(*window, words.back()), QStringLiteral(".... . .-.. .-.. ---"));

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
    const std::string draft = readData(QStringLiteral("draft.json")).toStdString();
    EXPECT_THAT(draft, ::testing::HasSubstr("\"morse\": \"... --- ...   -.-.\""));
    EXPECT_THAT(draft, ::testing::HasSubstr("\"text\": \"HELLO\""));

    // A restart shows the same direction with the message, and the Morse input behind it.
    QGuiApplication::clipboard()->clear();
    const std::optional<QString> again = openTranscribe();
    ASSERT_TRUE(again) << "no window after the restart";
    EXPECT_TRUE(waitUntil([&] { return copiedText(*again) == QStringLiteral("HELLO"); }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();
    words = barWords(*again);
    ASSERT_GE(words.size(), 2u);
    click(*again, words[0]);
    EXPECT_TRUE(waitUntil([&] { return copiedText(*again) == QStringLiteral("SOS C"); }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(terminate(), 0);
}

} // namespace
} // namespace kestrune::test
