/*
 * Takes a session tape through the stages that turn it into a PNG and checks them one by one, then
 * together: layout, the request for a still of the machine, the fallback to the paper, rendering,
 * encoding and the removal of chunks. Most stages are called directly; the whole path runs through
 * made, which keeps the event loop going until TapeImage::make reports. StillPainter takes the
 * place of the page that draws the machine, so a test can choose success or failure, act in the
 * middle of a request and read what was asked. ShareLogLines swaps the process-wide Qt message
 * handler, so it must exist before the work whose lines it should catch.
 */
#include "MorseApp/Share/PngEncoding.h"
#include "MorseApp/Share/ShareSamples.h"
#include "MorseApp/Share/TapeImage.h"
#include "MorseApp/Share/TapeImageDrawing.h"
#include "MorseMachine/Export/MachinePortraying.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace kestrune {
namespace {

using TapeImage::Failure;

// A portrait that answers at once with a still or with the page's failure, counting its calls.
class StillPainter final : public MachinePortraying {
public:
    // With true, a request is answered with a sample machine of the size asked for; with false,
    // with cannotRender.
    explicit StillPainter(bool works)
        : m_works(works) {}

    // The answer comes before this function returns, so done runs inside the caller's own call.
    // The arguments are recorded first and are there to check even when the still fails.
    void still(std::vector<MachineCommand> commands, QString finish, int width, int height,
               std::optional<StillCamera> camera, std::optional<double> paperCm,
               Painted done) override {
        ++calls;
        lastFinish = finish;
        lastSize = QSize(width, height);
        lastCamera = camera;
        lastPaperCm = paperCm;
        lastCommands = commands.size();
        // Runs after the request is recorded and before it is answered, which lets a test change
        // state, such as a cancel flag, while the caller still waits for its still.
        if (onStill) {
            onStill();
        }
        if (m_works) {
            done(ShareSamples::machine(width, height));
        } else {
            done(std::unexpected(ExportProblem::cannotRender()));
        }
    }

    // Zero here proves that no still was asked for. The last... fields keep only the latest
    // request, so they mean something only after at least one call.
    int calls = 0;
    QString lastFinish;
    QSize lastSize;
    std::optional<StillCamera> lastCamera;
    std::optional<double> lastPaperCm;
    std::size_t lastCommands = 0;
    std::function<void()> onStill;

private:
    bool m_works;
};

// What the share log said while a test ran.
class ShareLogLines {
public:
    // The stored lines are shared by all instances, so they are cleared before the handler goes
    // in; otherwise lines from an earlier test would be counted in this one.
    ShareLogLines() {
        std::lock_guard lock(mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&ShareLogLines::handle);
    }
    // Puts back the handler that was found at construction. Nested instances must therefore end in
    // the reverse order of their creation, as local variables do.
    ~ShareLogLines() { qInstallMessageHandler(m_previous); }

    // Returns a copy made under the lock, because a message may be logged from another thread
    // while the test reads.
    QStringList taken() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    // Static, like the list below, because Qt takes a plain function as its message handler and
    // hands it no object to store lines in.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    // Runs on whichever thread logged the message. Lines of other categories are dropped rather
    // than passed on to the previous handler. The category can be null, so it is tested before a
    // string is made of it.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QString::fromLatin1(context.category) ==
                                    QStringLiteral("com.vantorel.kestrune.share")) {
            std::lock_guard lock(mutex());
            lines().push_back(message);
        }
    }
    QtMessageHandler m_previous = nullptr;
};

using Outcome = std::optional<std::expected<QByteArray, TapeImage::Problem>>;

// Runs one share in the alpine finish to its end. The result has two layers: an empty optional
// means that no answer came in time, and the expected inside holds either the PNG bytes or the
// problem. That is why callers test both outcome and *outcome.
Outcome made(const SessionTape& tape, MachinePortraying* portrait,
             std::function<bool()> isCancelled = {}, std::optional<QString> to = std::nullopt) {
    QObject context;
    Outcome outcome;
    TapeImage::make(
        tape, QStringLiteral("alpine"), portrait, to, std::move(isCancelled),
        [&](std::expected<QByteArray, TapeImage::Problem> result) { outcome = std::move(result); },
        &context);
    // Waiting this way keeps the event loop running, so an answer posted to this thread can
    // arrive. The limit is 20,000 ms. An EXPECT is used because ASSERT needs a function that
    // returns void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    return outcome;
}

// Bytes that can't be read as a PNG give a null image, so callers can test for failure with
// isNull.
QImage decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes, "PNG");
}

TEST(TapeImage, AnEmptyTapeHasNoLayoutAndNoPicture) {
    EXPECT_EQ(TapeImage::layout(SessionTape(), TapeImageLook::machine), std::nullopt);
    // A missing layout is reported as tooLong here, while make, which sees the tape itself,
    // reports nothingOnTheTape below.
    EXPECT_EQ(TapeImage::png(std::nullopt, std::nullopt), std::unexpected(Failure::tooLong));

    StillPainter portrait(true);
    // make is called directly and not through made, since no event loop may run before the outcome
    // is checked.
    QObject context;
    std::optional<std::expected<QByteArray, TapeImage::Problem>> outcome;
    TapeImage::make(
        SessionTape(), {}, &portrait, std::nullopt, {},
        [&](std::expected<QByteArray, TapeImage::Problem> result) { outcome = std::move(result); },
        &context);
    // At once, before any work starts.
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), TapeImage::Problem{Failure::nothingOnTheTape});
    EXPECT_EQ(portrait.calls, 0);
}

TEST(TapeImage, FailuresSpeakToTheUserAboutThisComputer) {
    EXPECT_EQ(TapeImage::describe(Failure::nothingOnTheTape),
              QStringLiteral("There\u2019s nothing on the tape to share yet."));
    EXPECT_EQ(TapeImage::describe(Failure::notMade),
              QStringLiteral("The tape image can\u2019t be made on this computer right now. Try "
                             "again in a moment."));
    EXPECT_EQ(TapeImage::describe(Failure::tooLong),
              QStringLiteral("This tape is too long for one image. Share it as audio or a video "
                             "instead."));
}

// A short tape keeps the full scale of 2 and the row length of 24 cm.
TEST(TapeImage, LayoutPicksScale2WhenItFitsAndTheMachinesPaper) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("CQ CQ DE K"));
    const auto layout = TapeImage::layout(tape, TapeImageLook::machine);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->scale, 2);
    EXPECT_EQ(layout->rowCm, 24);
    ASSERT_TRUE(layout->paperCm);
    EXPECT_LE(*layout->paperCm, 12.5);
    const auto g = TapeImageLooks::geometry(layout->look, layout->rows, layout->paperCm);
    // The bitmap is rounded up so that no part of the canvas is cut off: a canvas 500.3 wide gives
    // 2 × 500.3 = 1000.6 and so 1001 pixels.
    EXPECT_EQ(layout->pixelSize, QSize(static_cast<int>(std::ceil(2 * g.canvas.width())),
                                       static_cast<int>(std::ceil(2 * g.canvas.height()))));
    // The paper look has no machine to feed the tape, so no length of paper at the machine is set.
    EXPECT_EQ(TapeImage::layout(tape, TapeImageLook::paper)->paperCm, std::nullopt);
}

TEST(TapeImage, ATallTapeIsFoldedWiderThenDrawnSmaller) {
    const SessionTape tape = ShareSamples::tape(ShareSamples::message(3000));
    const auto layout = TapeImage::layout(tape, TapeImageLook::paper);
    ASSERT_TRUE(layout);
    // The short tape above has rows of 24 cm; a value over 48 means the rows grew to more than
    // twice that before the scale was allowed to drop below 2.
    EXPECT_GT(layout->rowCm, 48); // folded at least once
    EXPECT_LT(layout->scale, 2);
    EXPECT_LE(layout->pixelSize.width(), TapeImage::maxSide);
    EXPECT_LE(layout->pixelSize.height(), TapeImage::maxSide);
    // Each side can be within its limit while the area is not, so both are checked. One factor is
    // widened to 64 bits first, because two sides of 46,341 already overflow a 32-bit product.
    EXPECT_LE(qint64(layout->pixelSize.width()) * layout->pixelSize.height(), TapeImage::maxPixels);
}

TEST(TapeImage, StillRequestsAreAtMost2900PixelsWideAndOnlyForLooksWithAMachine) {
    const SessionTape tape = ShareSamples::tape(ShareSamples::message(200));
    for (TapeImageLook look : allTapeImageLooks) {
        const auto layout = TapeImage::layout(tape, look);
        ASSERT_TRUE(layout) << rawValue(look);
        const auto request = TapeImage::still(*layout, tape);
        // A request exists exactly for the looks that show a machine. This also guards g.machine
        // below, which is read only once a request is there.
        EXPECT_EQ(request.has_value(), TapeImageLooks::showsMachine(look)) << rawValue(look);
        if (!request) {
            continue;
        }
        EXPECT_LE(request->width, 2900);
        const auto g = TapeImageLooks::geometry(look, layout->rows, layout->paperCm);
        // The still must have the shape of the rectangle it will fill, or the machine would be
        // stretched. The tolerance leaves room for rounding to whole pixels.
        EXPECT_NEAR(double(request->width) / request->height,
                    g.machine->width() / g.machine->height(), 0.01);
        EXPECT_TRUE(request->camera);
        EXPECT_FALSE(request->commands.empty());
    }
    const auto machine = TapeImage::layout(tape, TapeImageLook::machine);
    // The still must show as much paper as the layout reckons with, or the paper in the picture
    // would not meet the paper drawn around it.
    EXPECT_EQ(TapeImage::still(*machine, tape)->paperCm, machine->paperCm);
}

TEST(TapeImage, ALookWithoutItsMachineIsDrawnAsThePaperAlone) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("PARIS"));
    const auto machine = TapeImage::layout(tape, TapeImageLook::machine);
    ASSERT_TRUE(machine);
    // With no still the look changes to paper and the machine's paper length goes, but the rows
    // stay, so the tape is folded as it was in the machine layout.
    const auto paper = TapeImage::drawn(machine, std::nullopt);
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->look, TapeImageLook::paper);
    EXPECT_EQ(paper->rows, machine->rows);
    EXPECT_EQ(paper->paperCm, std::nullopt);
    // Only the presence of a still counts here: a 10 × 10 picture that fits nothing still keeps
    // the layout unchanged.
    EXPECT_EQ(TapeImage::drawn(machine, QImage(10, 10, QImage::Format_ARGB32)), machine);
    const auto word = TapeImage::layout(tape, TapeImageLook::word);
    // The word look comes back unchanged without a still, so the fallback does not touch every
    // look.
    EXPECT_EQ(TapeImage::drawn(word, std::nullopt), word);
}

TEST(TapeImage, RenderIsAnOpaqueBitmapOfTheLayoutsSizeOnTheGround) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("E"));
    const auto layout = TapeImage::layout(tape, TapeImageLook::paper);
    ASSERT_TRUE(layout);
    const auto image = TapeImage::render(*layout, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), layout->pixelSize);
    EXPECT_FALSE(image->hasAlphaChannel());
    // The last pixel of the last row is where rounding the size up can leave an uncovered edge, so
    // it shows whether the ground was filled to the very corner.
    EXPECT_EQ(image->pixelColor(image->width() - 1, image->height() - 1),
              TapeImageDrawing::ground());
}

// A PNG of chunks with the given types, each with a few bytes of data.
QByteArray pngOf(const QList<QByteArray>& types) {
    // The PNG signature is eight bytes; giving the length keeps the literal's closing zero out.
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    for (const QByteArray& type : types) {
        QByteArray length(4, 0);
        // A chunk's length counts its data alone, here the 3 bytes of "abc", in big-endian order.
        // With 4 bytes each for length, type and checksum, a chunk takes 15 bytes.
        qToBigEndian<quint32>(3, length.data());
        // The four letters c stand where the checksum goes and match nothing, so the data serves
        // to test how chunks are walked but can't be decoded as a picture.
        data += length + type + QByteArray("abc") + QByteArray(4, 'c');
    }
    return data;
}

TEST(TapeImage, ColourOnlyKeepsImageAndColourChunksAndLeavesBrokenDataAlone) {
    const QByteArray full =
        pngOf({"IHDR", "sRGB", "iCCP", "gAMA", "cHRM", "tEXt", "tIME", "pHYs", "IDAT", "IEND"});
    // The text, time and physical size chunks go and the rest keeps its order: 8 + 10 × 15 = 158
    // bytes become 8 + 7 × 15 = 113.
    EXPECT_EQ(TapeImage::colourOnly(full),
              pngOf({"IHDR", "sRGB", "iCCP", "gAMA", "cHRM", "IDAT", "IEND"}));
    // Cuts the checksum and the last data byte from IEND. A chunk that runs past the end makes
    // colourOnly return its input whole, with even the tEXt chunk left in.
    const QByteArray truncated = full.left(full.size() - 5);
    EXPECT_EQ(TapeImage::colourOnly(truncated), truncated);
    EXPECT_EQ(TapeImage::colourOnly(QByteArray("\x89PNG")), QByteArray("\x89PNG"));
    // Three stray bytes are too few for another chunk's length and type, so this counts as broken
    // data too and nothing is removed.
    const QByteArray trailing = full + QByteArray("xyz");
    EXPECT_EQ(TapeImage::colourOnly(trailing), trailing);
}

TEST(TapeImage, PngHasOnlyImageAndColourChunks) {
    const auto bytes = TapeImage::png(
        TapeImage::layout(ShareSamples::tape(QStringLiteral("TEST")), TapeImageLook::strip),
        std::nullopt);
    ASSERT_TRUE(bytes);
    // A chunk's type stands in the file as plain letters, so a search of the raw bytes finds it
    // without parsing.
    EXPECT_FALSE(bytes->contains("tEXt"));
    EXPECT_FALSE(bytes->contains("pHYs"));
    const QImage image = decoded(*bytes);
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(image.hasAlphaChannel());
}

TEST(TapeImage, PngBandsReadBackAsTheSamePixels) {
    // More rows than one band, pixels that change along both directions.
    QImage image(333, PngEncoding::bandRows * 3 + 17, QImage::Format_RGB32);
    // Colours differ from pixel to pixel, so a lost, repeated or shifted row shows. At x = 10, y =
    // 5 the red is 75, the green 15 and the blue 10 ^ 5 = 15. The height gives three full bands
    // and one of 17 rows.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
        }
    }
    const QImage read = decoded(PngEncoding::encode(image));
    ASSERT_EQ(read.size(), image.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, which carries no colour. Counting the differences
            // gives one failure instead of one for each wrong pixel.
            differing += (read.pixel(x, y) & 0xffffff) != (image.pixel(x, y) & 0xffffff) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // A null image has no pixels to encode and gives empty bytes.
    EXPECT_TRUE(PngEncoding::encode(QImage()).isEmpty());
}

TEST(TapeImage, MakeDrawsTheMachineTheStillAskedFor) {
    StillPainter portrait(true);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tape.png"));
    const SessionTape tape = ShareSamples::tape(QStringLiteral("CQ DE K"));
    const Outcome outcome = made(
        tape, &portrait, [] { return false; }, file);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_EQ(portrait.calls, 1);
    EXPECT_EQ(portrait.lastFinish, QStringLiteral("alpine"));
    const auto layout = TapeImage::layout(tape, TapeImageLook::machine);
    // 2880 keeps within the limit of 2900, and 2880 : 1728 is 5 : 3.
    EXPECT_EQ(portrait.lastSize, QSize(2880, 1728));
    EXPECT_EQ(portrait.lastPaperCm, layout->paperCm);
    const QImage image = decoded(**outcome);
    // The size is that of the machine layout, so the still was used and the share did not fall
    // back to paper.
    EXPECT_EQ(image.size(), layout->pixelSize);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file and the bytes handed to the caller must be the same picture, byte for byte.
    EXPECT_EQ(written.readAll(), **outcome);
}

TEST(TapeImage, AStillThatCannotBeDrawnGivesThePaperAloneAndOneLogLine) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("CQ DE K"));
    // The expected size comes from the same fallback that make should take when the still fails.
    const auto paper =
        TapeImage::drawn(TapeImage::layout(tape, TapeImageLook::machine), std::nullopt);
    StillPainter portrait(false);
    ShareLogLines log;
    const Outcome failed = made(tape, &portrait);
    ASSERT_TRUE(failed && *failed);
    EXPECT_EQ(decoded(**failed).size(), paper->pixelSize);
    EXPECT_EQ(log.taken(),
              QStringList{QStringLiteral("The tape image's machine could not be drawn (the "
                                         "machine page could not render it); the paper alone.")});

    // This clears the lines it shares with log, which is still alive, so the line checked above
    // isn't counted again.
    ShareLogLines quiet;
    // Without a portrait no still is tried, so nothing has failed and nothing is logged. The bytes
    // equal those of the failed still, which also shows that encoding the same picture twice gives
    // the same file.
    const Outcome without = made(tape, nullptr);
    ASSERT_TRUE(without && *without);
    EXPECT_EQ(**without, **failed);
    EXPECT_TRUE(quiet.taken().isEmpty());
}

TEST(TapeImage, ACancelledShareAsksNoStillAndMakesNoPicture) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("CQ"));
    StillPainter portrait(true);
    // The share is cancelled from the start, so it must stop before the portrait is asked.
    const Outcome early = made(tape, &portrait, [] { return true; });
    ASSERT_TRUE(early && !*early);
    EXPECT_EQ(early->error(), TapeImage::Problem{ExportProblem::cancelled()});
    EXPECT_EQ(portrait.calls, 0);

    // Cancelled while the still was drawn: no picture, and no log line for a failed still.
    bool cancelled = false;
    StillPainter failing(false);
    // The hook fires before the painter answers, so the failure arrives when the share is already
    // cancelled. The cancel has to win, or the user would get the paper picture after all.
    failing.onStill = [&] { cancelled = true; };
    ShareLogLines log;
    const Outcome late = made(tape, &failing, [&] { return cancelled; });
    ASSERT_TRUE(late && !*late);
    EXPECT_EQ(late->error(), TapeImage::Problem{ExportProblem::cancelled()});
    EXPECT_TRUE(log.taken().isEmpty());
}

TEST(TapeImage, AFileThatCannotBeWrittenIsTheCallersProblem) {
    QTemporaryDir folder;
    // The parent folder does not exist, so the file can't be opened although the picture itself
    // can be made.
    const Outcome outcome = made(ShareSamples::tape(QStringLiteral("E")), nullptr, {},
                                 folder.filePath(QStringLiteral("missing/folder/tape.png")));
    ASSERT_TRUE(outcome && !*outcome);
    // A problem holds either a Failure or an ExportProblem; get_if gives null for the other kind,
    // so the next line checks which one it is.
    const auto* problem = std::get_if<ExportProblem>(&outcome->error());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, ExportProblem::Kind::cannotWrite);
    EXPECT_FALSE(problem->message.isEmpty());
}

TEST(TapeImage, OddTapesGiveAPictureNeverACrash) {
    struct Case {
        const char* name;
        SessionTape tape;
    };
    SessionTape oneMark;
    oneMark.marks = {{0, 0.06, false}};
    SessionTape nonsense = ShareSamples::tape(QStringLiteral("ABC DEF"));
    // Letters with nothing visible, with no text, or with positions below zero or far past so
    // short a tape. The word starts are negative, repeated or too large as well.
    nonsense.letters = {{QStringLiteral("\u200B\u0301"), 0, 2, true},
                        {QStringLiteral("@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"), 99, 3, false},
                        {QString(), -4, 1, false}};
    nonsense.wordStarts = {-3, 2, 2, 1000};
    SessionTape zeroLength;
    // Marks without length add nothing to the tape's duration, a case in which a division by that
    // duration would break.
    zeroLength.marks = {{0, 0, false}, {0.2, 0, true}};
    SessionTape endless;
    // The first mark lasts 200 seconds, over three minutes, and the second starts a second after
    // it ends.
    endless.marks = {{0, 200, false}, {201, 0.06, false}};
    const std::vector<Case> cases{{"one mark", oneMark},
                                  {"letters that spell nothing", nonsense},
                                  {"marks of no length", zeroLength},
                                  {"a mark held for minutes", endless}};
    for (const Case& c : cases) {
        for (TapeImageLook look : allTapeImageLooks) {
            // Each look gets a machine picture, so looks with a machine are tested with it and not
            // through the paper fallback.
            const auto bytes =
                TapeImage::png(TapeImage::layout(c.tape, look), ShareSamples::machine(400, 240));
            ASSERT_TRUE(bytes) << c.name << " " << rawValue(look);
            EXPECT_FALSE(decoded(*bytes).isNull()) << c.name << " " << rawValue(look);
        }
    }
}

TEST(TapeImage, A4000MarkTapeFitsTheBitmapBounds) {
    SessionTape tape = ShareSamples::tape(ShareSamples::message(1300));
    tape = tape.prefix(4000);
    // prefix can only shorten a tape, so this confirms that the message gave at least 4000 marks
    // to cut from.
    ASSERT_EQ(tape.marks.size(), 4000u);
    const auto layout = TapeImage::layout(tape, TapeImageLook::machine);
    ASSERT_TRUE(layout);
    const auto bytes = TapeImage::png(layout, std::nullopt);
    ASSERT_TRUE(bytes);
    const QImage image = decoded(*bytes);
    // No still was given, so the size to expect is that of the fallback and not of the machine
    // layout.
    EXPECT_EQ(image.size(), TapeImage::drawn(layout, std::nullopt)->pixelSize);
}

} // namespace
} // namespace kestrune
