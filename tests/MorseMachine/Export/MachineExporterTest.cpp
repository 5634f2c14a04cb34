/*
 * Drives the exporter through loading, frames, stills and closing, and checks what it asks of its
 * page and what it answers. A load or still makes a page, waits for its "ready" message and then
 * evaluates a script in it; frames reuse the loaded page. The fixture records those script calls
 * and leaves them open, so a test decides when, in what order and with what value they are
 * answered. Time moves by hand through the scheduler, but picture decoding finishes on the real
 * event loop, which is why some results need waitFor and others are there at once.
 */
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Export/VideoScript.h"
#include "Support/FakeTime.h"
#include "Support/EventLoopWait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace kestrune;

// The exporter's rules with a page that has no web engine behind it: the test plays the page,
// answering its calls and posting its messages, on a fake clock.

namespace {

// Keeps its record in a shared Log, because the exporter owns the page and may destroy it while
// the test still has to read what happened.
struct FakePage final : ExportPage {
    struct Log {
        std::vector<QSize> sizes;
        std::vector<QUrl> loads;
        int detached = 0;
        // Goes up in the constructor and down in the destructor, so 0 means that no page is left.
        int alive = 0;
        // Belongs to the page made last and outlives it, so a test can still post a message after
        // the exporter has given up on that page.
        Events events;
        // Posted from within load(), as a page that says "ready" at once.
        std::optional<QVariantMap> onLoad;
    };

    FakePage(std::shared_ptr<Log> log, QSize size, Events events)
        : m_log(std::move(log)) {
        m_log->sizes.push_back(size);
        m_log->events = std::move(events);
        ++m_log->alive;
    }
    ~FakePage() override { --m_log->alive; }

    void load(const QUrl& url) override {
        m_log->loads.push_back(url);
        if (m_log->onLoad) {
            // This runs before load() returns, so the message reaches the exporter while it is
            // still inside its own call.
            m_log->events.message(*m_log->onLoad);
        }
    }
    void evaluate(const QString&, const QVariantMap&, Evaluated done) override {
        done(std::unexpected(ScriptError::notRun)); // the exporter's own evaluate is replaced
    }
    void detach() override { ++m_log->detached; }

    std::shared_ptr<Log> m_log;
};

// One script evaluation the exporter asked for. It stays unanswered until the test runs `done`.
struct Call {
    QString body;
    QVariantMap arguments;
    ExportPage::Evaluated done;
};

using test::waitFor;

// The answer of one exporter call. The exporter answers what is still pending when it is
// dropped, after the test's own locals are gone, so the sink shares the value rather than
// pointing into the test.
template <typename T>
struct Outcome {
    std::shared_ptr<std::optional<std::expected<T, ExportProblem>>> kept =
        std::make_shared<std::optional<std::expected<T, ExportProblem>>>();
    // Bound to what `kept` points to, so `kept` has to be declared first. Resetting it empties the
    // shared slot, and a later second answer would show up there.
    std::optional<std::expected<T, ExportProblem>>& value = *kept;
    auto sink() {
        // The lambda holds its own share of the slot, so an answer that comes after this Outcome
        // is gone still has a place to go.
        return [kept = kept](std::expected<T, ExportProblem> result) { *kept = std::move(result); };
    }
    // False while no answer has come, as well as for a success or another problem, so one check
    // proves both that the call ended and how.
    bool failedToRender() const {
        return value && !*value && value->error() == ExportProblem::cannotRender();
    }
};

QString pngUrl(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QVariantMap pixels(int picture, int width, int height, QVariantList rects, char shade) {
    qsizetype bytes = 0;
    for (const QVariant& r : rects) {
        const QVariantList q = r.toList();
        // Three bytes for each pixel: a rectangle of 10 × 10 adds 300. With one shade in all of
        // them, the order of rows and channels does not matter.
        bytes += q[2].toInt() * q[3].toInt() * 3;
    }
    return {
        {"picture", picture}, {"width", width},
        {"height", height},   {"rects", rects},
        {"more", false},      {"data", QString::fromLatin1(QByteArray(bytes, shade).toBase64())}};
}

const QVariantMap ready{{"type", "ready"}};

struct Exporter : ::testing::Test {
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    std::shared_ptr<FakePage::Log> log = std::make_shared<FakePage::Log>();
    std::vector<Call> calls;
    // Declared last and so destroyed first: what the exporter answers on its way out still finds
    // the calls, the scheduler and the clock alive.
    std::unique_ptr<MachineExporter> exporter;

    void SetUp() override {
        auto pages = log;
        // The limits are 15 s for the page to say it is ready and 10 s for a script call. The
        // time-out tests step just short of them and then past.
        exporter = std::make_unique<MachineExporter>(
            QStringLiteral("/nowhere"), 15, 10,
            MachineExporter::Services{
                .makePage = [pages](QSize size,
                                    ExportPage::Events events) -> std::unique_ptr<ExportPage> {
                    return std::make_unique<FakePage>(pages, size, std::move(events));
                },
                .scheduler = scheduler.scheduler(),
                .evaluate =
                    [this](ExportPage&, const QString& body, const QVariantMap& arguments,
                           ExportPage::Evaluated done) {
                        // Nothing is answered here; the completion is stored, and the exporter
                        // goes on waiting until the test calls it.
                        calls.push_back({body, arguments, std::move(done)});
                    }});
    }

    void post(const QVariant& message) { log->events.message(message); }

    // Loads a video of an empty tape and answers the load call.
    void loaded(VideoFormat format = VideoFormat::square) {
        calls.clear();
        Outcome<void> outcome;
        exporter->load(VideoScript(SessionTape{}, "silver"), format, outcome.sink());
        post(ready);
        ASSERT_EQ(calls.size(), 1u);
        calls.back().done(QVariant(true));
        ASSERT_TRUE(outcome.value && *outcome.value);
        calls.clear();
    }
};

} // namespace

TEST_F(Exporter, LoadsThePageAtTheMachineSizeAndHandsItTheScript) {
    Outcome<void> outcome;
    const VideoScript script(SessionTape{}, "midnight");
    exporter->load(script, VideoFormat::vertical, outcome.sink());
    ASSERT_EQ(log->loads.size(), 1u);
    // The page starts in the video's finish: even its first picture is in it.
    EXPECT_EQ(log->loads[0], QUrl("ksmachine://app/index.html?export&finish=midnight"));
    EXPECT_EQ(log->sizes[0], QSize(1080, 1080));
    EXPECT_TRUE(calls.empty()) << "nothing is asked before the page is ready";
    post(ready);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, MachineExporter::loadBody);
    // The text is spelled out besides the constant, so a change to the constant alone fails here:
    // the page's own script has to offer this function with these names.
    EXPECT_EQ(calls[0].body,
              "window.exporter.load(JSON.parse(steps), { finish, width, height }); return true;");
    EXPECT_EQ(calls[0].arguments.value("steps").toString().toStdString(),
              VideoScript::json(script.steps).value());
    EXPECT_EQ(calls[0].arguments.value("finish"), "midnight");
    EXPECT_EQ(calls[0].arguments.value("width"), 1080);
    EXPECT_EQ(calls[0].arguments.value("height"), 1080);
    // Being ready does not finish the load; the answer to the load call does.
    EXPECT_FALSE(outcome.value);
    calls[0].done(QVariant()); // the value is not read
    ASSERT_TRUE(outcome.value);
    EXPECT_TRUE(*outcome.value);
    EXPECT_TRUE(exporter->isReady());
}

TEST_F(Exporter, HearsAReadyThatCameBeforeAnyoneWaited) {
    log->onLoad = ready;
    Outcome<void> outcome;
    exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, outcome.sink());
    ASSERT_EQ(calls.size(), 1u) << "the load call goes out at once";
    EXPECT_EQ(calls[0].arguments.value("height"), 720);
    // The wait for "ready" left no timer behind, since the message was already there.
    EXPECT_EQ(scheduler.pending(), 1u) << "only the call's time-out";
}

TEST_F(Exporter, GivesUpOnAPageThatNeverSaysReady) {
    Outcome<void> outcome;
    exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, outcome.sink());
    scheduler.advance(14.9);
    EXPECT_FALSE(outcome.value);
    // 14.9 s and 0.2 s make 15.1 s, just past the limit of 15 s.
    scheduler.advance(0.2);
    EXPECT_TRUE(outcome.failedToRender());
    // Emptied so that a second answer to the same load would be noticed.
    outcome.value.reset();
    post(ready); // too late: nothing is resumed
    EXPECT_FALSE(outcome.value);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Exporter, FailsTheWaitAtOnceWhenThePageCannotDraw) {
    for (const char* type : {"webglError", "contextLost"}) {
        calls.clear();
        Outcome<void> outcome;
        // On the second round this load starts afresh, although the page before it was marked as
        // broken.
        exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, outcome.sink());
        post(QVariantMap{{"type", type}, {"message", "no WebGL"}});
        EXPECT_TRUE(outcome.failedToRender()) << type;
        EXPECT_TRUE(exporter->isBroken());
        Outcome<QImage> frame;
        exporter->frame(0, frame.sink());
        EXPECT_TRUE(frame.failedToRender());
        EXPECT_TRUE(calls.empty()) << "the page is not called";
        // The failure also cancels the timer of the wait; left pending, it could fire into a later
        // load.
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(Exporter, IgnoresMessagesItDoesNotKnow) {
    Outcome<void> outcome;
    exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, outcome.sink());
    // In turn: no value, a bare string, a type that is not text, a map without a type, a type the
    // exporter has no use for, and a list. None of them may end the wait or break the page.
    for (const QVariant& message :
         {QVariant(), QVariant("ready"), QVariant(QVariantMap{{"type", 3}}),
          QVariant(QVariantMap{{"kind", "ready"}}), QVariant(QVariantMap{{"type", "keyArea"}}),
          QVariant(QVariantList{"ready"})}) {
        post(message);
    }
    EXPECT_FALSE(outcome.value);
    EXPECT_FALSE(exporter->isReady());
    EXPECT_FALSE(exporter->isBroken());
}

TEST_F(Exporter, FailsOnAFailedPage) {
    Outcome<void> outcome;
    exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, outcome.sink());
    log->events.failed();
    EXPECT_TRUE(outcome.failedToRender());
    EXPECT_TRUE(exporter->isBroken());
}

TEST_F(Exporter, PatchesFramesAndAsksForAWholePictureWhenItHoldsNone) {
    loaded();
    Outcome<QImage> first;
    exporter->frame(0.5, first.sink());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, "return window.exporter.pixels(t, since);");
    EXPECT_EQ(calls[0].arguments.value("t"), 0.5);
    // With no picture held there is nothing to patch, so `since` is null and the page has to send
    // everything.
    EXPECT_FALSE(calls[0].arguments.value("since").isValid());
    calls[0].done(pixels(4, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 9));
    ASSERT_TRUE(waitFor([&] { return first.value.has_value(); }));
    ASSERT_TRUE(*first.value);
    EXPECT_EQ((*first.value)->size(), QSize(1080, 720));
    EXPECT_EQ((*first.value)->pixelColor(5, 5), QColor(9, 9, 9));

    Outcome<QImage> second;
    exporter->frame(0.5 + 1.0 / 30, second.sink());
    ASSERT_EQ(calls.size(), 2u);
    // The number comes from the answer before: picture 4 is held now, and the page is asked for
    // what changed after it.
    EXPECT_EQ(calls[1].arguments.value("since"), 4);
    // Rectangles count rows from the bottom, while pixelColor counts from the top. Rows 710 to 719
    // are therefore the top ten, so the point 5, 5 changes and 15, 5 lies outside the ten columns
    // and keeps its shade.
    calls[1].done(
        pixels(5, 1080, 720, {QVariant(QVariantList{0, 710, 10, 10})}, 7)); // top left corner
    ASSERT_TRUE(waitFor([&] { return second.value.has_value(); }));
    ASSERT_TRUE(*second.value);
    EXPECT_EQ((*second.value)->pixelColor(5, 5), QColor(7, 7, 7));
    EXPECT_EQ((*second.value)->pixelColor(15, 5), QColor(9, 9, 9));
    EXPECT_EQ((*first.value)->pixelColor(5, 5), QColor(9, 9, 9)) << "an earlier frame stays";

    // A part that cannot be patched fails, and the next request asks for a whole picture.
    Outcome<QImage> bad;
    exporter->frame(0.6, bad.sink());
    // The rectangle needs 300 bytes, but "AA==" decodes to a single one.
    QVariantMap short_ = pixels(6, 1080, 720, {QVariant(QVariantList{0, 0, 10, 10})}, 7);
    short_.insert("data", "AA==");
    calls[2].done(short_);
    ASSERT_TRUE(waitFor([&] { return bad.value.has_value(); }));
    EXPECT_TRUE(bad.failedToRender());
    Outcome<QImage> after;
    exporter->frame(0.6, after.sink());
    EXPECT_FALSE(calls[3].arguments.value("since").isValid());
}

TEST_F(Exporter, RefusesFrameAnswersOfAnotherShapeOrSize) {
    loaded();
    const QVariant answers[] = {
        QVariant(QStringLiteral("data:image/jpeg;base64,")), QVariant(),
        pixels(1, 1080, 1080, {QVariant(QVariantList{0, 0, 1080, 1080})}, 1), // the vertical size
    };
    for (const QVariant& value : answers) {
        Outcome<QImage> outcome;
        // That a new call goes out on each round shows that a refused answer fails its frame
        // without breaking the page.
        exporter->frame(0, outcome.sink());
        calls.back().done(value);
        ASSERT_TRUE(waitFor([&] { return outcome.value.has_value(); }));
        EXPECT_TRUE(outcome.failedToRender());
    }
    Outcome<QImage> error;
    exporter->frame(0, error.sink());
    calls.back().done(std::unexpected(ScriptError::raised));
    // No waitFor here: a script error leaves nothing to decode, so the answer comes within done().
    EXPECT_TRUE(error.failedToRender());
}

TEST_F(Exporter, TakesOneCallAtATime) {
    loaded();
    Outcome<QImage> first;
    Outcome<QImage> second;
    exporter->frame(0, first.sink());
    exporter->frame(1.0 / 30, second.sink());
    // The second request is refused at once rather than queued, and the first goes on undisturbed.
    EXPECT_TRUE(second.failedToRender());
    EXPECT_FALSE(first.value);
    ASSERT_EQ(calls.size(), 1u);
    calls[0].done(pixels(1, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 3));
    ASSERT_TRUE(waitFor([&] { return first.value.has_value(); }));
    EXPECT_TRUE(*first.value);
}

TEST_F(Exporter, MarksAPageThatDoesNotAnswerInTimeAsBroken) {
    loaded();
    Outcome<QImage> slow;
    exporter->frame(0, slow.sink());
    scheduler.advance(9.9);
    EXPECT_FALSE(slow.value);
    scheduler.advance(0.2);
    EXPECT_TRUE(slow.failedToRender());
    EXPECT_TRUE(exporter->isBroken());
    slow.value.reset();
    calls[0].done(
        pixels(1, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 3)); // late: dropped
    // Gives an answer that was wrongly queued the chance to arrive before the check that there is
    // none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(slow.value);
    Outcome<QImage> next;
    exporter->frame(1.0 / 30, next.sink());
    EXPECT_TRUE(next.failedToRender());
    // Still the one call from before: a broken page is refused without being asked.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Exporter, ALateAnswerNeverAnswersANewerCall) {
    loaded();
    Outcome<QImage> first;
    exporter->frame(0, first.sink());
    // Taken out of the list because loaded() clears it, and the old completion has to survive into
    // the next call.
    auto late = std::move(calls[0].done);
    scheduler.advance(10.1);
    EXPECT_TRUE(first.failedToRender());
    // A fresh page; the first call's completion comes in during the next one.
    loaded();
    Outcome<QImage> second;
    exporter->frame(0, second.sink());
    late(pixels(1, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 3));
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.value);
    // The shades tell the answers apart: 3 is the late one and 8 the right one, so the pixel below
    // shows which was used.
    calls[0].done(pixels(2, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 8));
    ASSERT_TRUE(waitFor([&] { return second.value.has_value(); }));
    ASSERT_TRUE(*second.value);
    EXPECT_EQ((*second.value)->pixelColor(0, 0), QColor(8, 8, 8));
}

TEST_F(Exporter, CloseFailsWhateverWaits) {
    Outcome<void> waiting;
    exporter->load(VideoScript(SessionTape{}, "silver"), VideoFormat::square, waiting.sink());
    exporter->close();
    EXPECT_TRUE(waiting.failedToRender());
    EXPECT_FALSE(exporter->hasPage());
    EXPECT_EQ(log->detached, 1);
    waiting.value.reset();
    // A second close finds no page and nothing waiting, so it neither answers again nor detaches
    // again.
    exporter->close();
    EXPECT_FALSE(waiting.value);
    EXPECT_EQ(log->detached, 1);

    // A cancel in the middle of a frame.
    loaded();
    Outcome<QImage> frame;
    exporter->frame(0, frame.sink());
    exporter->close();
    EXPECT_TRUE(frame.failedToRender());
    // And while its picture is being decoded.
    loaded();
    Outcome<QImage> decoding;
    exporter->frame(0, decoding.sink());
    calls[0].done(pixels(1, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 3));
    exporter->close();
    EXPECT_TRUE(decoding.failedToRender());
    decoding.value.reset();
    // The condition is never met on purpose: the event loop runs for 0.2 s, time for the decoded
    // picture to turn up if it were still going to be delivered.
    waitFor([] { return false; }, 0.2);
    EXPECT_FALSE(decoding.value) << "answered once";
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(Exporter, PaintsAStillOnItsOwnPageAndDropsIt) {
    std::vector<MachineCommand> commands{MachineCommand::makeClearTape(),
                                         MachineCommand::makeMarkStart(1.25)};
    StillCamera camera;
    // Just this field is set, and the map handed to the page holds just this key; unset fields are
    // left out.
    camera.dist = 2.5;
    Outcome<QImage> outcome;
    exporter->still(commands, "red", 640, 400, camera, 12.5, outcome.sink());
    EXPECT_EQ(log->sizes.back(), QSize(640, 400));
    EXPECT_EQ(log->loads.back(), QUrl("ksmachine://app/index.html?export&finish=red"));
    post(ready);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body,
              "return window.exporter.still({ commands: JSON.parse(list), finish, width, height, "
              "camera, paperCm });");
    EXPECT_EQ(calls[0].arguments.value("list").toString().toStdString(),
              MachineCommand::json(commands).value());
    EXPECT_EQ(calls[0].arguments.value("finish"), "red");
    EXPECT_EQ(calls[0].arguments.value("width"), 640);
    EXPECT_EQ(calls[0].arguments.value("height"), 400);
    EXPECT_EQ(calls[0].arguments.value("camera"), QVariant(QVariantMap{{"dist", 2.5}}));
    EXPECT_EQ(calls[0].arguments.value("paperCm"), 12.5);
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The smallest share that still passes: the limit itself counts as enough.
    picture.setPixelColor(0, 0, Qt::black); // one sample in a hundred: exactly 1 %
    calls[0].done(pngUrl(picture));
    ASSERT_TRUE(waitFor([&] { return outcome.value.has_value(); }));
    ASSERT_TRUE(*outcome.value);
    // The result has the size of the PNG that came back, not the 640 × 400 that was asked for.
    EXPECT_EQ((*outcome.value)->size(), QSize(40, 40));
    EXPECT_FALSE(exporter->hasPage());
    EXPECT_EQ(log->alive, 0);

    // Without a camera or a length of paper, both are null.
    calls.clear();
    exporter->still({}, "silver", 10, 10, std::nullopt, std::nullopt, outcome.sink());
    post(ready);
    ASSERT_EQ(calls.size(), 1u);
    // A missing key would read as an invalid value too, so its presence is checked separately.
    EXPECT_TRUE(calls[0].arguments.contains("camera"));
    EXPECT_FALSE(calls[0].arguments.value("camera").isValid());
    EXPECT_FALSE(calls[0].arguments.value("paperCm").isValid());
}

TEST_F(Exporter, RefusesStillsThatAreEmptyOrNotPng) {
    QImage clear(40, 40, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QImage thin = clear;
    thin.setPixelColor(1, 1, Qt::black); // off the sampled grid
    // The first two are valid PNGs without an opaque sample, the third is of another type and the
    // last is not text.
    const QVariant answers[] = {pngUrl(clear), pngUrl(thin),
                                QStringLiteral("data:image/jpeg;base64,AAAA"), QVariant(42)};
    for (const QVariant& answer : answers) {
        calls.clear();
        Outcome<QImage> outcome;
        exporter->still({}, "silver", 40, 40, std::nullopt, std::nullopt, outcome.sink());
        post(ready);
        ASSERT_EQ(calls.size(), 1u);
        calls[0].done(answer);
        ASSERT_TRUE(waitFor([&] { return outcome.value.has_value(); }));
        EXPECT_TRUE(outcome.failedToRender());
        EXPECT_FALSE(exporter->hasPage()) << "closed on the way out";
    }
    // A command that cannot be written fails after the set-up, and the page goes too.
    calls.clear();
    Outcome<QImage> unwritable;
    // JSON has no way to write NaN, so the command list cannot be turned into text and the script
    // call is not made.
    exporter->still({MachineCommand::makeFeed(NAN, 0)}, "silver", 40, 40, std::nullopt,
                    std::nullopt, unwritable.sink());
    post(ready);
    EXPECT_TRUE(unwritable.failedToRender());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(exporter->hasPage());
}

TEST_F(Exporter, GathersAFrameThatComesInPieces) {
    loaded();
    QVariantMap whole = pixels(1, 1080, 720, {QVariant(QVariantList{0, 0, 1080, 720})}, 5);
    const QString data = whole.value("data").toString();
    // Rounded down to a multiple of 4, so each piece holds whole base64 groups. The 2,332,800
    // pixel bytes make 3,110,400 characters, and the cut falls at 1,036,800.
    const qsizetype cut = data.size() / 3 / 4 * 4;
    whole["data"] = data.left(cut);
    whole["more"] = true;
    Outcome<QImage> outcome;
    exporter->frame(0, outcome.sink());
    calls[0].done(whole);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].body, "return window.exporter.more();");
    // Another frame while the pieces come in is refused.
    Outcome<QImage> other;
    exporter->frame(0, other.sink());
    EXPECT_TRUE(other.failedToRender());
    calls[1].done(QVariantMap{{"data", data.mid(cut, cut)}, {"more", true}});
    ASSERT_EQ(calls.size(), 3u);
    calls[2].done(QVariantMap{{"data", data.mid(2 * cut)}, {"more", false}});
    ASSERT_TRUE(waitFor([&] { return outcome.value.has_value(); }));
    // A lost piece would leave too few bytes for the rectangle and fail the frame, so success
    // shows that all three were joined.
    ASSERT_TRUE(*outcome.value);
    EXPECT_EQ((*outcome.value)->pixelColor(1079, 719), QColor(5, 5, 5));

    // A piece of the wrong shape fails the frame.
    Outcome<QImage> broken;
    exporter->frame(0, broken.sink());
    whole["picture"] = 2;
    // Index 3 follows the three calls of the first frame; the refused request made none. `whole`
    // still holds the first piece with `more` set, so the exporter asks on and calls[4] appears.
    calls[3].done(whole);
    // A number stands where text belongs, and the frame fails at once, before any decoding.
    calls[4].done(QVariantMap{{"data", 3}, {"more", false}});
    EXPECT_TRUE(broken.failedToRender());
}
