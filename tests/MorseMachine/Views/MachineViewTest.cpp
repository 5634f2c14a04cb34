#include "MorseMachine/Views/MachineContainerView.h"
#include "MorseMachine/MachineTestDisplay.h"
#include "MorseMachine/Views/MachineView.h"
#include "Support/CorePrinters.h"
#include "Support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>

using namespace kestrune;
using test::settle;
using test::waitFor;

namespace {

using C = MachineCommand;

QImage shot(QWidget* view) {
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels differ between two pictures of one view, within `area` when given.
int changedPixels(const QImage& a, const QImage& b, QRect area = {}) {
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    const QRect within = area.isNull() ? a.rect() : area.intersected(a.rect());
    int changed = 0;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

// The page's own account of its state, through its read-only snapshot call; empty when no
// answer came in time. The answer may come late, so it lands in shared storage.
QString pageState(MachineContainerView& view) {
    auto answer = std::make_shared<std::optional<QString>>();
    view.webView()->page()->runJavaScript(
        "JSON.stringify(window.machine.snapshot())",
        [answer](const QVariant& result) { *answer = result.toString(); });
    waitFor([&] { return answer->has_value(); }, 10);
    return answer->value_or(QString());
}

// What the page says of its own visibility; empty when no answer came in time.
QString pageVisibility(MachineContainerView& view) {
    auto answer = std::make_shared<std::optional<QString>>();
    view.webView()->page()->runJavaScript(
        "document.visibilityState",
        [answer](const QVariant& result) { *answer = result.toString(); });
    waitFor([&] { return answer->has_value(); }, 10);
    return answer->value_or(QString());
}

// Waits until the page has drawn what was sent to it: commands reach it within two turns of
// the main loop (presses at once, the rest as one batch a turn later), so a script run after two
// round trips finds them applied, and two animation frames later they are on screen.
void drawn(MachineContainerView& view) {
    pageState(view);
    pageState(view);
    QWebEnginePage* page = view.webView()->page();
    page->runJavaScript("window.testFramed = false; requestAnimationFrame(() => "
                        "requestAnimationFrame(() => { window.testFramed = true; }));");
    ASSERT_TRUE(waitFor(
        [&] {
            auto framed = std::make_shared<std::optional<bool>>();
            page->runJavaScript("window.testFramed === true",
                                [framed](const QVariant& result) { *framed = result.toBool(); });
            waitFor([&] { return framed->has_value(); }, 10);
            return framed->value_or(false);
        },
        10))
        << "the page draws no frames";
}

// A picture of what was sent to the page that stays the same over four grabs 0.15 s apart.
QImage steadyShot(MachineContainerView& view) {
    drawn(view);
    QImage last = shot(&view);
    int same = 0;
    for (int i = 0; i < 60 && same < 3; ++i) {
        settle(0.15);
        QImage next = shot(&view);
        same = changedPixels(last, next) == 0 ? same + 1 : 0;
        last = std::move(next);
    }
    return last;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct LiveView : ::testing::Test {
    void SetUp() override {
        if (!test::hasDisplay()) {
            GTEST_SKIP() << "the web view needs an X server (the test command runs Xvfb)";
        }
    }
    MachineBridge bridge{liveScheduler(qApp)};
};

} // namespace

TEST_F(LiveView, ShowsTheRealPageAppliesCommandsAndDrawsThem) {
    const QString web = QStringLiteral(KESTRUNE_WEB_DIR);
    ASSERT_TRUE(QFile::exists(web + "/index.html")) << web.toStdString();
    std::vector<MachineEvent> heard;
    QObject::connect(&bridge, &MachineBridge::pageEvent,
                     [&](const MachineEvent& event) { heard.push_back(event); });

    QElapsedTimer sinceLoad;
    sinceLoad.start();
    MachineContainerView view(bridge, web);
    view.resize(960, 640);
    view.show();
    ASSERT_TRUE(waitFor([&] { return bridge.isReady() || view.isShowingStill(); }, 60));
    ASSERT_FALSE(view.isShowingStill()) << "the page fell back to its still";
    std::printf("[ figure ] \"ready\" after %lld ms\n",
                static_cast<long long>(sinceLoad.elapsed()));
    ASSERT_TRUE(waitFor([&] { return view.webView()->keyArea().has_value(); }, 20));
    const MachineEvent::Rect key = *view.webView()->keyArea();
    EXPECT_GT(key.width, 10);
    EXPECT_GT(key.height, 10);
    EXPECT_EQ(heard.front(), MachineEvent::makeReady());

    // A steady lamp, so that only what the commands change moves on screen.
    bridge.send({C::makeLight(C::LightMode::lit), C::makeFinish("midnight")});
    const QImage before = steadyShot(view);
    ASSERT_EQ(changedPixels(before, steadyShot(view)), 0) << "the page does not come to rest";

    const QRect keyRect(static_cast<int>(key.x), static_cast<int>(key.y),
                        static_cast<int>(key.width), static_cast<int>(key.height));
    EXPECT_EQ(pageState(view), R"({"leverDown":false,"feedCm":0,"marks":[],"glyphs":[],)"
                               R"("finish":"midnight","framing":"hero"})");

    bridge.send({C::makePress(), C::makeMarkStart(0), C::makeFeed(0, 4.6)});
    // Asked before the main loop turns: the press is there already, the rest follows in its
    // batch.
    EXPECT_EQ(pageState(view), R"({"leverDown":true,"feedCm":0,"marks":[],"glyphs":[],)"
                               R"("finish":"midnight","framing":"hero"})");
    EXPECT_EQ(pageState(view), R"({"leverDown":true,"feedCm":0,"marks":[{"start":0,"end":null}],)"
                               R"("glyphs":[],"finish":"midnight","framing":"hero"})");
    const QImage pressed = steadyShot(view);
    EXPECT_GT(changedPixels(before, pressed, keyRect), 50) << "the lever went down";

    bridge.send({C::makeRelease(), C::makeMarkEnd(1.38), C::makeFeed(1.38, 4.6)});
    bridge.send({C::makeGlyph("K", 0.69), C::makeFeed(6, 0)});
    EXPECT_EQ(pageState(view), R"({"leverDown":false,"feedCm":0,"marks":[{"start":0,"end":null}],)"
                               R"("glyphs":[],"finish":"midnight","framing":"hero"})");
    EXPECT_EQ(pageState(view),
              R"({"leverDown":false,"feedCm":6,"marks":[{"start":0,"end":1.38}],)"
              R"("glyphs":[{"text":"K","cm":0.69}],"finish":"midnight","framing":"hero"})");
    const QImage printed = steadyShot(view);
    EXPECT_GT(changedPixels(pressed, printed), 50) << "the lever came up and the paper moved";
    // Where a picture of the live view is wanted (the docs' screenshot), it is taken here.
    if (const QString file = qEnvironmentVariable("KESTRUNE_MACHINE_SHOT"); !file.isEmpty()) {
        printed.save(file);
    }

    // Commands change the page's state in place; the page goes on accepting them.
    bridge.send({C::makeFraming(Framing::tape)});
    EXPECT_GT(changedPixels(printed, steadyShot(view)), 1000) << "the camera moved to the tape";
    EXPECT_TRUE(pageState(view).endsWith(R"("framing":"tape"})")) << pageState(view).toStdString();
    EXPECT_FALSE(view.isShowingStill());
}

TEST_F(LiveView, APageThatNeverSaysReadyGivesWayToTheStill) {
    QTemporaryDir web;
    ASSERT_TRUE(web.isValid());
    writeFile(web.path() + "/index.html", "<!doctype html><body>silent</body>");
    QImage still(64, 32, QImage::Format_RGB32);
    still.fill(QColor(200, 30, 40));
    ASSERT_TRUE(still.save(web.path() + "/still.png"));

    MachineContainerView view(bridge, web.path(), 1.0);
    view.resize(400, 300);
    view.show();
    bridge.send({C::makePress()});
    ASSERT_TRUE(waitFor([&] { return view.isShowingStill(); }, 20));
    EXPECT_EQ(view.webView(), nullptr);
    ASSERT_NE(view.stillView(), nullptr);
    EXPECT_EQ(view.stillView()->accessibleName(), "Morse key");
    EXPECT_TRUE(bridge.isUnavailable());
    EXPECT_EQ(bridge.waitingCount(), 0u);
    EXPECT_TRUE(
        waitFor([&] { return shot(&view).pixelColor(200, 150) == QColor(200, 30, 40); }, 10))
        << "the still fills the view";
}

TEST_F(LiveView, AMissingPageGivesTheStillAtOnce) {
    QTemporaryDir web;
    ASSERT_TRUE(web.isValid());
    MachineContainerView view(bridge, web.path() + "/nowhere", 60);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isShowingStill(); }, 20)) << "not after the time-out";
    EXPECT_TRUE(waitFor(
        [&] { return shot(&view).pixelColor(5, 5) == MachineContainerView::stageColor(); }, 10));
}

// The page's early message waits for the channel; bad messages are dropped; a navigation out
// of the page is refused without being taken for a failed load.
TEST_F(LiveView, EarlyMessagesWaitBadOnesAreDroppedAndNavigationStaysHome) {
    QTemporaryDir web;
    ASSERT_TRUE(web.isValid());
    writeFile(web.path() + "/index.html",
              "<!doctype html><script>"
              "window.machine = { apply(batch) { window.applied = (window.applied || [])"
              ".concat(batch); } };"
              "window.machineHost.post({type: 'explode'});"
              "window.machineHost.post({type: 'lampGlow', shown: true, x: 0, y: 0});"
              "window.machineHost.post({type: 'keyArea', x: 0, y: 0, w: -1, h: 2});"
              "window.machineHost.post({type: 'knob', down: 'yes'});"
              "window.machineHost.post({type: 'knob', down: true, f: function () {}});"
              "window.machineHost.post(undefined);"
              "window.machineHost.post({type: 'ready'});"
              "</script>");
    std::vector<MachineEvent> heard;
    QObject::connect(&bridge, &MachineBridge::pageEvent,
                     [&](const MachineEvent& event) { heard.push_back(event); });
    MachineContainerView view(bridge, web.path(), 30);
    view.show();
    ASSERT_TRUE(waitFor([&] { return bridge.isReady(); }, 30));
    EXPECT_EQ(heard,
              (std::vector<MachineEvent>{MachineEvent::makeKnob(true), MachineEvent::makeReady()}));

    bridge.send({C::makeGlyph("A/B", 1.5), C::makeRelease()});
    QString applied;
    view.webView()->page()->runJavaScript(
        "JSON.stringify(window.applied)",
        [&](const QVariant& result) { applied = result.toString(); });
    ASSERT_TRUE(waitFor([&] { return !applied.isEmpty(); }, 10));
    EXPECT_EQ(applied, R"([{"cm":1.5,"op":"glyph","text":"A/B"},{"op":"release"}])");

    for (const char* away : {"location.href = 'https://example.com/'",
                             "location.href = 'ksmachine://app/../../etc/passwd.json'",
                             "location.href = 'file:///etc/passwd'"}) {
        view.webView()->page()->runJavaScript(away);
    }
    settle(1.0);
    EXPECT_FALSE(view.isShowingStill());
    EXPECT_EQ(view.webView()->url(), QUrl("ksmachine://app/index.html"));
    EXPECT_TRUE(bridge.isReady());
}

TEST_F(LiveView, DismantlingAnOldMachineViewLeavesTheNewOneAttached) {
    QTemporaryDir web;
    ASSERT_TRUE(web.isValid());
    writeFile(web.path() + "/index.html", "<!doctype html><script>window.machine = { apply() {} };"
                                          "window.machineHost.post({type: 'ready'});</script>");
    auto old = std::make_unique<MachineContainerView>(bridge, web.path(), 30);
    MachineContainerView newer(bridge, web.path(), 30);
    ASSERT_TRUE(waitFor([&] { return bridge.isReady(); }, 30));
    old->tearDown();
    old.reset();
    EXPECT_TRUE(bridge.isReady());
    EXPECT_FALSE(bridge.isUnavailable());
    newer.tearDown();
    EXPECT_TRUE(bridge.isUnavailable());
}

// The engine hears of a hidden widget but not of an unmapped or minimised window: the view tells
// the page, so that a page nobody sees draws nothing.
TEST_F(LiveView, ThePageIsHiddenWhileItsWindowIsUnmappedOrMinimised) {
    QTemporaryDir web;
    ASSERT_TRUE(web.isValid());
    writeFile(web.path() + "/index.html", "<!doctype html><script>window.machine = { apply() {} };"
                                          "window.machineHost.post({type: 'ready'});</script>");
    MachineContainerView view(bridge, web.path(), 30);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(waitFor([&] { return bridge.isReady(); }, 30));
    ASSERT_TRUE(waitFor([&] { return pageVisibility(view) == "visible"; }, 10));

    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const auto window = static_cast<xcb_window_t>(view.window()->winId());
    xcb_unmap_window(x11->connection(), window);
    xcb_flush(x11->connection());
    EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "hidden"; }, 10));
    EXPECT_FALSE(view.webView()->isPageShown());
    xcb_map_window(x11->connection(), window);
    xcb_flush(x11->connection());
    EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "visible"; }, 10));

    view.showMinimized();
    EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "hidden"; }, 10));
    view.showNormal();
    EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "visible"; }, 10));
    EXPECT_TRUE(view.webView()->isPageShown());
}
