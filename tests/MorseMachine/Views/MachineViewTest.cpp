#include "MorseMachine/Views/MachineContainerView.h"
#include "MorseMachine/MachineTestDisplay.h"
#include "MorseMachine/Views/MachineView.h"
#include "MorseMachine/Views/PageZoomLock.h"
#include "Support/CorePrinters.h"
#include "Support/EventLoopWait.h"
#include "Support/ScreenCover.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// What a script in the page comes to, as text; empty when no answer came in time. The answer
// may come late, so it lands in shared storage.
QString pageAnswer(MachineContainerView& view, const QString& script) {
    auto answer = std::make_shared<std::optional<QString>>();
    view.webView()->page()->runJavaScript(
        script, [answer](const QVariant& result) { *answer = result.toString(); });
    waitFor([&] { return answer->has_value(); }, 10);
    return answer->value_or(QString());
}

// The page's own account of its state, through its read-only snapshot call.
QString pageState(MachineContainerView& view) {
    return pageAnswer(view, "JSON.stringify(window.machine.snapshot())");
}

// What the page says of its own visibility.
QString pageVisibility(MachineContainerView& view) {
    return pageAnswer(view, "document.visibilityState");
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

// The share of a picture's pixels in the blue of Midnight's paint (0x26324A, lit and shaded):
// blue well above red and no lighter than the machine's shaded metal. Silver, its shadows and the
// stage are grey, nearly none of them that blue.
double midnightShare(const QImage& picture) {
    qint64 blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            blue += c.blue() - c.red() >= 16 && c.blue() <= 170 ? 1 : 0;
        }
    }
    return static_cast<double>(blue) /
           std::max<qint64>(1, qint64(picture.width()) * picture.height());
}

// What the page draws at: its device pixel ratio and its drawing buffer, "ratio width×height".
QString pageScale(MachineContainerView& view) {
    return pageAnswer(
        view,
        "(c => `${devicePixelRatio} ${c.width}×${c.height}`)(document.getElementById('machine'))");
}

// Counts the wheel turns and key presses that reach the web view or a widget inside it, before
// any filter of the view's own.
class InputCount final : public QObject {
public:
    explicit InputCount(QWidget* view)
        : m_view(view) {
        qApp->installEventFilter(this);
    }
    ~InputCount() override { qApp->removeEventFilter(this); }
    int wheels() const { return m_wheels; }
    int keys() const { return m_keys; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched->isWidgetType() &&
            (watched == m_view || m_view->isAncestorOf(static_cast<QWidget*>(watched)))) {
            m_wheels += type == QEvent::Wheel ? 1 : 0;
            m_keys += type == QEvent::KeyPress ? 1 : 0;
        }
        return false;
    }

private:
    QWidget* m_view;
    int m_wheels = 0;
    int m_keys = 0;
};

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

    // A view, shown, of a page that says ready at once and applies nothing, once the page is
    // shown; none where it is not.
    std::unique_ptr<MachineContainerView> showQuickPage() {
        if (!m_quickWeb.isValid()) {
            return nullptr;
        }
        writeFile(m_quickWeb.path() + "/index.html",
                  "<!doctype html><script>window.machine = { apply() {} };"
                  "window.machineHost.post({type: 'ready'});</script>");
        auto view = std::make_unique<MachineContainerView>(bridge, m_quickWeb.path(), 30);
        view->resize(300, 200);
        view->show();
        if (!waitFor([&] { return bridge.isReady(); }, 30) ||
            !waitFor([&] { return pageVisibility(*view) == "visible"; }, 10)) {
            return nullptr;
        }
        return view;
    }

private:
    QTemporaryDir m_quickWeb;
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

// A page starts in the finish last sent, in the view made at start and in one made again after
// the one before had gone (as a place change makes it), so that its first picture is in that
// finish, not silver until the whole state comes after "ready". Nothing the bridge sends reaches
// these pages: what they show they had from their start.
TEST_F(LiveView, EveryPageStartsInTheFinishLastSent) {
    const QString web = QStringLiteral(KESTRUNE_WEB_DIR);
    bridge.send({C::makeFinish("midnight")});
    for (const char* road : {"at start", "made again"}) {
        MachineContainerView view(bridge, web);
        bridge.setSink({});
        view.resize(640, 420);
        view.show();
        ASSERT_TRUE(waitFor([&] { return bridge.isReady() || view.isShowingStill(); }, 60)) << road;
        ASSERT_FALSE(view.isShowingStill()) << road;
        EXPECT_TRUE(pageState(view).contains(R"("finish":"midnight")"))
            << road << ": " << pageState(view).toStdString();
        drawn(view);
        EXPECT_GT(midnightShare(shot(&view)), 0.02) << road;
        view.tearDown();
    }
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
    // A picture to assistive technologies, not a panel.
    const QAccessibleInterface* image = QAccessible::queryAccessibleInterface(view.stillView());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->role(), QAccessible::Graphic);
    EXPECT_EQ(image->text(QAccessible::Name), "Morse key");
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
    const std::unique_ptr<MachineContainerView> shown = showQuickPage();
    ASSERT_NE(shown, nullptr);
    MachineContainerView& view = *shown;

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

// Qt makes the window's native window anew when it moves to a screen of another X screen (and
// the engine's OpenGL child once made the whole QWindow anew): the view follows each, so that
// a new X window wholly covered hides the page as the first one did.
TEST_F(LiveView, ThePageFollowsItsWindowToEachNewNativeWindow) {
    const std::unique_ptr<MachineContainerView> shown = showQuickPage();
    ASSERT_NE(shown, nullptr);
    MachineContainerView& view = *shown;

    const struct {
        const char* road;
        std::function<void()> make;
    } roads[] = {
        {"as first made", [] {}},
        {"made again",
         [&] {
             const WId before = view.internalWinId();
             view.windowHandle()->destroy();
             view.windowHandle()->setVisible(true);
             EXPECT_NE(view.internalWinId(), before);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        road.make();
        ASSERT_TRUE(waitFor([&] { return view.webView()->isPageShown(); }, 10));
        ASSERT_TRUE(waitFor([&] { return pageVisibility(view) == "visible"; }, 10));
        {
            const test::ScreenCover cover;
            EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "hidden"; }, 10))
                << "the covered page is still shown";
        }
        EXPECT_TRUE(waitFor([&] { return pageVisibility(view) == "visible"; }, 10))
            << "the uncovered page stays hidden";
    }
}

// Ctrl with the wheel or with the zoom keys would zoom the page: it would draw the same picture
// with more pixels, for good. The page keeps its zoom factor, pixel ratio and drawing buffer,
// and the wheel and keys reach the view all the same. Real X input, on the keymap Xvfb starts
// with (evdev keycodes).
TEST_F(LiveView, NeitherTheWheelNorTheKeysZoomThePage) {
    const QString web = QStringLiteral(KESTRUNE_WEB_DIR);
    MachineContainerView view(bridge, web);
    view.resize(640, 400);
    view.show();
    ASSERT_TRUE(waitFor([&] { return bridge.isReady() || view.isShowingStill(); }, 60));
    ASSERT_FALSE(view.isShowingStill()) << "the page fell back to its still";
    ASSERT_TRUE(waitFor([&] { return view.webView()->keyArea().has_value(); }, 20));
    drawn(view);
    const QString natural = pageScale(view);
    ASSERT_EQ(natural.toStdString(), "1 640×400");

    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* x = x11->connection();
    const auto sync = [x] { free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); };
    const auto fake = [&](std::uint8_t type, std::uint8_t detail) {
        xcb_test_fake_input(x, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    view.activateWindow();
    view.webView()->setFocus();
    ASSERT_TRUE(waitFor([&] { return view.isActiveWindow(); }, 10));
    // On the stage, away from the key.
    const QPoint at = view.mapToGlobal(QPoint(30, 30));
    xcb_warp_pointer(x, XCB_NONE, xcb_setup_roots_iterator(xcb_get_setup(x)).data->root, 0, 0, 0, 0,
                     static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()));
    sync();

    constexpr std::uint8_t control = 37, shift = 50;
    constexpr std::uint8_t wheelUp = 4, wheelDown = 5;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> held;
        std::uint8_t button; // or 0 for a key
        std::uint8_t key;
    };
    const std::vector<Case> cases = {
        {"Ctrl and the wheel up", {control}, wheelUp, 0},
        {"Ctrl and the wheel down", {control}, wheelDown, 0},
        {"Ctrl and =", {control}, 0, 21},
        {"Ctrl and +", {control, shift}, 0, 21},
        {"Ctrl and the keypad's +", {control}, 0, 86},
        {"Ctrl and -", {control}, 0, 20},
        {"Ctrl and the keypad's -", {control}, 0, 82},
        {"Ctrl and 0", {control}, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCount reached(view.webView());
        constexpr int times = 4;
        for (const std::uint8_t held : c.held) {
            fake(XCB_KEY_PRESS, held);
        }
        for (int i = 0; i < times; ++i) {
            fake(c.button ? XCB_BUTTON_PRESS : XCB_KEY_PRESS, c.button ? c.button : c.key);
            fake(c.button ? XCB_BUTTON_RELEASE : XCB_KEY_RELEASE, c.button ? c.button : c.key);
        }
        for (auto held = c.held.rbegin(); held != c.held.rend(); ++held) {
            fake(XCB_KEY_RELEASE, *held);
        }
        sync();
        // The modifiers' own presses reach the view too.
        const int keys = static_cast<int>(c.held.size()) + (c.button ? 0 : times);
        const int wheels = c.button ? times : 0;
        ASSERT_TRUE(
            waitFor([&] { return reached.keys() >= keys && reached.wheels() >= wheels; }, 10))
            << reached.keys() << " key presses and " << reached.wheels()
            << " wheel turns reached the view";
        // A zoom the engine took would be in the page's next pictures.
        drawn(view);
        drawn(view);
        EXPECT_EQ(view.webView()->page()->zoomFactor(), 1.0);
        EXPECT_EQ(pageScale(view).toStdString(), natural.toStdString());
    }
}

// What the engine would take for a zoom: Ctrl with the wheel either way, a pinch, a two-finger
// double tap. A plain or shifted wheel scrolls, other gestures and keys pass.
TEST(PageZoomLock, TakesOnlyTheZoomGestures) {
    const auto wheel = [](Qt::KeyboardModifiers modifiers, int dy) {
        return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy),
                                             Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    };
    const auto gesture = [](Qt::NativeGestureType type) {
        return std::make_unique<QNativeGestureEvent>(type, QPointingDevice::primaryPointingDevice(),
                                                     2, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                                                     0.1, QPointF());
    };
    struct Case {
        const char* name;
        std::unique_ptr<QEvent> event;
        bool zooms;
    };
    Case cases[] = {
        {"Ctrl and the wheel up", wheel(Qt::ControlModifier, 120), true},
        {"Ctrl and the wheel down", wheel(Qt::ControlModifier, -120), true},
        {"Ctrl, Shift and the wheel", wheel(Qt::ControlModifier | Qt::ShiftModifier, 120), true},
        {"the wheel alone", wheel(Qt::NoModifier, 120), false},
        {"Shift and the wheel", wheel(Qt::ShiftModifier, 120), false},
        {"a pinch", gesture(Qt::ZoomNativeGesture), true},
        {"a two-finger double tap", gesture(Qt::SmartZoomNativeGesture), true},
        {"a rotation", gesture(Qt::RotateNativeGesture), false},
        {"a pan", gesture(Qt::PanNativeGesture), false},
        {"Ctrl and =",
         std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageZoomLock::zooms(c.event.get()), c.zooms) << c.name;
    }
}
