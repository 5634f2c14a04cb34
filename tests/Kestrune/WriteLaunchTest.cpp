#include "LaunchFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <vector>

namespace kestrune::test {
namespace {

class WriteLaunchTest : public LaunchTest {
protected:
    // Starts the application and goes to Write from the toolbar once the machine is drawn.
    std::optional<QString> openWrite() {
        const std::optional<QString> window = startDrawn();
        if (window) {
            // Write is the middle pillar, a little left of the centre.
            openPillar(*window, -16);
        }
        return window;
    }
};

TEST_F(WriteLaunchTest, TypedAndKeyedMessageIsSentHeardSavedAndItsDraftSurvivesARestart) {
    writeData(QStringLiteral("progress.json"), R"({"onboardingDone": true, "version": 1})");
    ASSERT_NO_FATAL_FAILURE(startPulse());
    const std::optional<QString> window = openWrite();
    ASSERT_TRUE(window) << "no window; exit code " << application.exitCode();

    // Key mode: one short press of the bound straight key (Space) keys an E into the message.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
         QStringLiteral("0.06"), QStringLiteral("keyup"), QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return copiedText(*window) == QStringLiteral("E"); }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();

    // Typing switches to Type mode and lands in the message; the typed part, selected, is sent.
    // A word gap after the E is a space: a busy machine may take that long to type.
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("80"), QStringLiteral("HI")});
    QString message;
    ASSERT_TRUE(waitUntil(
        [&] {
            message = copiedText(*window);
            return message == QStringLiteral("EHI") || message == QStringLiteral("E HI");
        },
        patience))
        << "copied: " << message.toStdString();
    MonitorRecording recording(pulse, "sent");
    ASSERT_TRUE(recording.started());
    ASSERT_TRUE(recording.waitUntilFlowing(patience)) << "the null sink records nothing";
    const std::size_t before = recording.samples().size();
    keys({QStringLiteral("shift+Left"), QStringLiteral("shift+Left"), QStringLiteral("Return")});
    std::optional<Tone> tone;
    waitUntil(
        [&] {
            tone = loudTone(recording.samples(before));
            return tone && tone->seconds > 0.3;
        },
        patience);
    ASSERT_TRUE(tone) << "the null sink heard no send";
    // The whole send: H and I, six dits, once the recording has run on past its end.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<float> samples = recording.samples(before);
            return samples.size() - loudEnd(samples) > static_cast<std::size_t>(1.2 * rate);
        },
        patience));
    tone = loudTone(recording.samples(before));
    ASSERT_TRUE(tone);
    EXPECT_NEAR(peakFrequency(recording.samples(before)), 600, 10);
    // Six dits of 1.2/18 s with their gaps and the letter gap: about 0.9 s at 18 wpm.
    EXPECT_GT(tone->seconds, 0.6);
    EXPECT_LT(tone->seconds, 2.5);
    EXPECT_TRUE(waitUntil([&] { return copiedText(*window) == message; }, patience))
        << "sending changes nothing; copied: " << copiedText(*window).toStdString();

    // Save, the fourth of the sheet's actions (Share is the last).
    const QImage shown = windowPicture(*window);
    const std::optional<QRect> sheet = messageSheet(shown);
    ASSERT_TRUE(sheet) << "no message sheet";
    const int actionsRow = sheet->top() - 34;
    const std::vector<QPoint> words =
        wordsOnRow(shown, actionsRow, sheet->center().x(), sheet->right() + 16);
    ASSERT_GE(words.size(), 2u) << "no actions above the sheet";
    click(*window, words[words.size() - 2]);
    QStringList saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            saved = QDir(QDir(dataFolder).filePath(QStringLiteral("Library")))
                        .entryList({QStringLiteral("*.json")}, QDir::Files);
            return saved.size() == 1;
        },
        patience))
        << "nothing saved in the Library folder";
    QFile item(QDir(QDir(dataFolder).filePath(QStringLiteral("Library"))).filePath(saved.front()));
    ASSERT_TRUE(item.open(QIODevice::ReadOnly));
    const QByteArray itemBytes = item.readAll();
    EXPECT_THAT(itemBytes.toStdString(),
                ::testing::HasSubstr("\"text\": \"" + message.toStdString() + '"'));
    EXPECT_THAT(itemBytes.toStdString(), ::testing::HasSubstr("\"source\": \"mixed\""));
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        // The picture once the machine shows above the panel: on a loaded machine the page
        // may still be compiling its shaders.
        machineShown(windowFrame(*window));
        windowPicture(*window).save(QDir(shots).filePath(QStringLiteral("write.png")));
    }

    // An edit after the save is a draft again; SIGTERM keeps it.
    keys({QStringLiteral("End"), QStringLiteral("space"), QStringLiteral("T")});
    const QString edited = message + QStringLiteral(" T");
    ASSERT_TRUE(waitUntil([&] { return copiedText(*window) == edited; }, patience));
    const std::optional<int> status = terminate();
    ASSERT_TRUE(status) << "SIGTERM did not end the application";
    EXPECT_EQ(*status, 0);
    EXPECT_THAT(readData(QStringLiteral("draft.json")).toStdString(),
                ::testing::HasSubstr("\"text\": \"" + edited.toStdString() + '"'));

    // A restart brings the message back in Write.
    QGuiApplication::clipboard()->clear();
    const std::optional<QString> again = openWrite();
    ASSERT_TRUE(again) << "no window after the restart";
    EXPECT_TRUE(waitUntil([&] { return copiedText(*again) == edited; }, patience))
        << "clipboard: " << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(terminate(), 0);
}

} // namespace
} // namespace kestrune::test
