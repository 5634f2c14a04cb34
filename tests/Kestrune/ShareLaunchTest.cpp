#include "LaunchFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <vector>

namespace kestrune::test {
namespace {

void click(const QString& window, QPoint at) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), window,
         QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

void keys(const QStringList& names) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")};
    arguments.append(names);
    run(QStringLiteral("xdotool"), arguments);
}

void typed(const QString& text) {
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool differs(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a != b;
}

// The centre of the last word on the row of the sheet's actions.
std::optional<QPoint> lastWordOnRow(const QImage& picture, int y, int from, int to) {
    int last = -1;
    int start = -1;
    for (int x = from; x <= to && x < picture.width(); ++x) {
        bool dark = false;
        for (int dy = -5; dy <= 5 && !dark; ++dy) {
            dark = picture.pixelColor(x, y + dy).lightness() < 200;
        }
        if (!dark) {
            continue;
        }
        if (start < 0 || x - last > 9) {
            start = x;
        }
        last = x;
    }
    if (start < 0) {
        return std::nullopt;
    }
    return QPoint((start + last) / 2, y);
}

class ShareLaunchTest : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        ASSERT_TRUE(target.isValid());
        writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    }

    // Once the picker shows: "Save…", then the full path typed into the dialog.
    void saveFromPicker(const QStringList& known, const QString& path,
                        const std::function<void(const QRect& picker)>& shown,
                        double making = 2 * patience) {
        // A first tape image waits for the machine page to load off screen.
        const std::optional<QString> picker = newWindow(known, making);
        ASSERT_TRUE(picker) << "no picker";
        settled(*picker);
        if (shown) {
            shown(windowFrame(*picker));
        }
        keys({QStringLiteral("Down"), QStringLiteral("Return")});
        const std::optional<QString> dialog = shownWindowNamed(QStringLiteral("Save"), patience);
        ASSERT_TRUE(dialog) << "no save dialog";
        settled(*dialog);
        ASSERT_TRUE(focused(*dialog)) << "the save dialog never took the focus";
        keys({QStringLiteral("ctrl+a")});
        typed(path);
        keys({QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }, patience))
            << "nothing saved at " << path.toStdString();
    }

    QTemporaryDir target;
};

TEST_F(ShareLaunchTest, ATapeKeyedOnTheStageIsSharedAsAnImageAndSavedToAFolder) {
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    const QRect frame = windowFrame(*window);

    // The plate sits in the stage's top trailing corner once the stage has marks.
    // Below the menu bar, whose height the desktop decides.
    const QRect corner(frame.width() - 60, 50, 60, 90);
    const QImage bare = screenPart(frame, corner);
    pressSpace({0.08, 0.25, 0.08}, 0.15);
    ASSERT_TRUE(waitUntil([&] { return differs(screenPart(frame, corner), bare); }, patience))
        << "no share plate on the stage";
    stillOnScreen(frame, corner);

    // The plate's arrow: the middle of the dark pixels that came with the plate.
    const QImage plate = screenPart(frame, corner);
    QPoint sum;
    int dark = 0;
    for (int y = 0; y < plate.height(); ++y) {
        for (int x = 0; x < plate.width(); ++x) {
            if (plate.pixelColor(x, y).lightness() < 170 &&
                bare.pixelColor(x, y).lightness() >= 170) {
                sum += QPoint(x, y);
                ++dark;
            }
        }
    }
    ASSERT_GT(dark, 0) << "no arrow on the plate";
    const QPoint arrow = corner.topLeft() + sum / dark;
    const QStringList known = visibleWindows();
    click(*window, arrow);
    // The tape image waits for the machine's still, long enough for the spinner.
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        waitUntil([&] { return differs(screenPart(frame, corner), plate); }, patience);
        screenPart(frame, corner).save(QDir(shots).filePath(QStringLiteral("share-spinner.png")));
    }
    const QString path = target.filePath(QStringLiteral("Tape.png"));
    saveFromPicker(known, path, [&](const QRect& picker) {
        if (shots.isEmpty()) {
            return;
        }
        // The plate and the menu under it, in the window's coordinates.
        const QRect menu = picker.translated(-frame.topLeft());
        const QRect area = menu.united(corner).adjusted(-40, -20, 20, 20);
        screenPart(frame, area).save(QDir(shots).filePath(QStringLiteral("share-menu.png")));
    });

    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage picture = reader.read();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 100);
    // Only the saved file is in the folder: the hidden temporary copy is gone.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Tape.png")});
    EXPECT_EQ(terminate(), 0);
}

TEST_F(ShareLaunchTest, AWriteMessageIsSharedAsAudioAndAsAVerticalVideo) {
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = startDrawn();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();
    // Write is the middle pillar of the toolbar, a little left of the centre.
    openPillar(*window, -16);
    {
        const QRect whole(QPoint(0, 0), windowFrame(*window).size());
        const QImage empty = screenPart(windowFrame(*window), whole);
        typed(QStringLiteral("CQ"));
        changedThenStill(windowFrame(*window), whole, empty);
    }

    const QImage shown = windowPicture(*window);
    const std::optional<QRect> sheet = messageSheet(shown);
    ASSERT_TRUE(sheet) << "no message sheet";
    const int actionsRow = sheet->top() - 34;
    // Share is the last of the sheet's actions.
    const std::optional<QPoint> share =
        lastWordOnRow(shown, actionsRow, sheet->left(), sheet->right() + 16);
    ASSERT_TRUE(share) << "no actions above the sheet";
    const QStringList known = visibleWindows();
    click(*window, *share);
    // The kinds: Tape Image, Audio, Square Video, Vertical Video.
    const std::optional<QString> kinds = newWindow(known);
    ASSERT_TRUE(kinds) << "no menu of kinds";
    settled(*kinds);
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    QStringList withKinds = known;
    withKinds.append(*kinds);
    const QString path = target.filePath(QStringLiteral("CQ.m4a"));
    saveFromPicker(withKinds, path, {});

    const QString codec = run(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                               QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                               QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    EXPECT_EQ(codec, QStringLiteral("aac"));

    // The same message as a vertical video, the last of the kinds; the picker follows the
    // video's progress sheet once the file is made.
    const QStringList before = visibleWindows();
    // Away first: a pointer moved with --sync to where it already is waits for ever.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                    *window, QStringLiteral("5"), QStringLiteral("5")});
    click(*window, *share);
    const std::optional<QString> again = newWindow(before);
    ASSERT_TRUE(again) << "no menu of kinds";
    settled(*again);
    keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down"), QStringLiteral("Return")});
    const QString video = target.filePath(QStringLiteral("CQ.mp4"));
    QStringList waiting = before;
    waiting.append(*again);
    // The progress sheet, a dialog, comes first; the picker, a menu, once the file is made.
    const std::optional<QString> progress = newWindow(waiting, patience);
    ASSERT_TRUE(progress) << "no progress sheet";
    ASSERT_TRUE(run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), *progress, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QStringLiteral("DIALOG")))
        << "the video showed no progress";
    waiting.append(*progress);
    saveFromPicker(waiting, video, {}, 8 * patience);
    const QString streams =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,width,height"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), video});
    EXPECT_EQ(streams.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("h264,1080,1920"), QStringLiteral("aac")}))
        << streams.toStdString();
    EXPECT_EQ(terminate(), 0);
    // Neither the audio's muxer nor the video's encoders said a word on standard error: FFmpeg's
    // and x264's own lines ("[libx264 @ 0x…] frame I:1 …") wait for their category.
    EXPECT_FALSE(QString::fromUtf8(appLog).contains(
        QRegularExpression(QStringLiteral("\\[[A-Za-z0-9_]+ @ 0x"))))
        << appLog.toStdString();
}

} // namespace
} // namespace kestrune::test
