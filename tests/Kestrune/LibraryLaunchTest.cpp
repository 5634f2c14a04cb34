#include "LaunchFixture.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

namespace kestrune::test {
namespace {

const QString itemId = QStringLiteral("5C0A7E1B-2D3F-4A5B-8C6D-7E8F9A0B1C2D");

// An item file as the Library store writes it: "SOS" typed at 20 WPM, with its machine tape.
QByteArray sosItem() {
    QByteArray marks;
    const double unit = 0.06;
    double start = 0;
    int count = 0;
    for (const QString& letter :
         {QStringLiteral("..."), QStringLiteral("---"), QStringLiteral("...")}) {
        for (const QChar symbol : letter) {
            const double duration = symbol == u'.' ? unit : 3 * unit;
            if (count++ > 0) {
                marks += ",\n";
            }
            marks += QStringLiteral(R"(      {"duration": %1, "machine": true, "start": %2})")
                         .arg(duration)
                         .arg(start)
                         .toUtf8();
            start += duration + unit;
        }
        start += 2 * unit;
    }
    return QByteArray(R"({
  "created": "2026-03-09T17:05:42.250Z",
  "id": ")") +
           itemId.toUtf8() + QByteArray(R"(",
  "kind": "message",
  "modified": "2026-03-09T17:05:42.250Z",
  "name": "Saved greeting",
  "source": "typed",
  "tape": {
    "letters": [
      {"count": 3, "first": 0, "text": "S", "uncertain": false},
      {"count": 3, "first": 3, "text": "O", "uncertain": false},
      {"count": 3, "first": 6, "text": "S", "uncertain": false}
    ],
    "marks": [
)") + marks +
           QByteArray(R"(
    ],
    "truncated": false,
    "wordStarts": [0]
  },
  "text": "SOS",
  "timing": {"wpm": 20},
  "version": 1
}
)");
}

// Clicks at `x`, `y` of the main window's content (under its menu bar).
void clickAt(const QString& window, const QRect& frame, int x, int y) {
    const int contentTop = frame.height() - 645;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QString::number(x), QString::number(contentTop + y), QStringLiteral("click"),
         QStringLiteral("1")});
}

const QString itemFile = itemId + QStringLiteral(".json");

struct LibraryLaunch : LaunchTest {
    // Starts the application with the saved item and, once the machine is drawn, opens the
    // Library by its button, third from the end of the toolbar, as a user would; the place
    // selects the newest item, whose detail shows its name.
    void openLibrary() {
        writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
        ASSERT_TRUE(QDir().mkpath(library()));
        writeData(QStringLiteral("Library/") + itemFile, sosItem());
        ASSERT_NO_FATAL_FAILURE(startPulse());
        const std::optional<QString> shown = startShown(QProcess::ForwardedErrorChannel);
        ASSERT_TRUE(shown) << "no window; exit code " << application.exitCode();
        window = *shown;
        drawn(window);
        frame = windowFrame(window);
        // The picture before is taken before the click: the place may open before a later one.
        panel = QRect(0, frame.height() - 645 + 400, frame.width(), 245);
        const QImage beforePlace = screenPart(frame, panel);
        clickAt(window, frame, frame.width() - 12 - 2 * (34 + 8) - 17, 26);
        ASSERT_TRUE(waitUntil([&] { return screenPart(frame, panel) != beforePlace; }, patience))
            << "the Library did not open";
        stillOnScreen(frame, panel);
    }

    // Opens the Edit menu, the second after File, by a click on its title; it stands still.
    void openEditMenu() {
        const QStringList beforeMenu = visibleWindows();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QStringLiteral("56"), QString::number((frame.height() - 645) / 2),
             QStringLiteral("click"), QStringLiteral("1")});
        const std::optional<QString> menu = newWindow(beforeMenu);
        ASSERT_TRUE(menu) << "the Edit menu did not open";
        settled(*menu);
    }

    QString library() const { return QDir(dataFolder).filePath(QStringLiteral("Library")); }

    QString window;
    QRect frame;
    QRect panel;
};

TEST_F(LibraryLaunch, ASavedItemIsListedRenamedReplayedDeletedToTheTrashAndBroughtBack) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());

    // Renamed in place: the name field takes the new name, Return commits it, and the store
    // writes it after its quiet period.
    clickAt(window, frame, 330, 400 + 72);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                    QStringLiteral("40"), QStringLiteral("ctrl+a")});
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("40"), QStringLiteral("Evening call")});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QByteArray stored;
    ASSERT_TRUE(waitUntil(
        [&] {
            stored = readData(QStringLiteral("Library/") + itemFile);
            return stored.contains("\"name\": \"Evening call\"");
        },
        patience))
        << stored.toStdString();

    // Replayed through the machine: the null sink hears the tape's tone.
    MonitorRecording recording(pulse, "replay");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();
    clickAt(window, frame, 300, 26 + 400);
    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 1.0;
        },
        patience);
    ASSERT_TRUE(tone) << "the null sink heard no replay";
    EXPECT_NEAR(peakFrequency(recording.samples(before)), 600, 10);
    // The whole tape (about 1.7 s) plays out; the machine has printed it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return samples.size() - loudEnd(samples) > static_cast<std::size_t>(0.5 * rate);
        },
        patience));
    tone = loudTone(recording.samples(before));
    ASSERT_TRUE(tone);
    EXPECT_GT(tone->seconds, 1.5);
    EXPECT_LT(tone->seconds, 2.2);
    const QImage shown = windowPicture(window);
    ASSERT_FALSE(shown.isNull());
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        shown.save(QDir(shots).filePath(QStringLiteral("library.png")));
    }

    // Deleted to the freedesktop trash of the user's data folder.
    const QString trashed = home.filePath(QStringLiteral("data/Trash/files/")) + itemFile;
    clickAt(window, frame, 544, 26 + 400);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(trashed); }, patience))
        << "nothing in the trash";
    EXPECT_FALSE(QFile::exists(QDir(library()).filePath(itemFile)));

    // Brought back with Edit ▸ Undo Delete.
    ASSERT_NO_FATAL_FAILURE(openEditMenu());
    // Its third item, 22 points each from 10 under the menu bar.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QStringLiteral("140"), QString::number(frame.height() - 645 + 10 + 2 * 22),
         QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(QDir(library()).filePath(itemFile)); }, patience))
        << "Undo Delete did not bring the item back";
    EXPECT_FALSE(QFile::exists(trashed));
    EXPECT_TRUE(readData(QStringLiteral("Library/") + itemFile).contains("Evening call"));

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

// With no window manager the name field loses the focus to the Edit menu: what the menu pastes
// still goes where the caret was, and not before the name.
TEST_F(LibraryLaunch, EditPasteInTheNameFieldInsertsAtTheCaret) {
    ASSERT_NO_FATAL_FAILURE(openLibrary());

    // "XYZ" copied from the field itself, then the name "ABC" typed with the caret at its end.
    const auto keys = [](const QString& keys) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys});
    };
    clickAt(window, frame, 330, 400 + 72);
    keys(QStringLiteral("ctrl+a"));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), "XYZ"});
    keys(QStringLiteral("ctrl+a"));
    keys(QStringLiteral("ctrl+c"));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), "ABC"});
    keys(QStringLiteral("End"));

    // Edit ▸ Paste, by its mnemonic.
    ASSERT_NO_FATAL_FAILURE(openEditMenu());
    keys(QStringLiteral("p"));
    keys(QStringLiteral("Return"));
    QByteArray stored;
    waitUntil(
        [&] {
            stored = readData(QStringLiteral("Library/") + itemFile);
            return stored.contains("\"name\": \"ABCXYZ\"") ||
                   stored.contains("\"name\": \"XYZABC\"");
        },
        patience);
    EXPECT_TRUE(stored.contains("\"name\": \"ABCXYZ\"")) << stored.toStdString();

    const std::optional<int> status = terminate();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

} // namespace
} // namespace kestrune::test
