/*
 * Checks the tape widgets through what they show the outside: accessible name, size hint, repaint
 * and layout requests, and painting into an image. A view takes its Model in the constructor and
 * again through setModel, so most tests read a view, hand it a second model and read it again. The
 * layout test counts events on a shown window and has to let the queue settle before each reading.
 * The last test calls the static paint functions directly, with numbers that cannot be sizes.
 */
#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/CurvedTape.h"
#include "MorseApp/Kit/GlyphTape.h"
#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseApp/Kit/PaperStrip.h"
#include "MorseApp/Kit/SignalResolving.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"
#include "MorseApp/Support/TapeSamples.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace kestrune;
using namespace TapePictures;
using namespace TapeSamples;

namespace {

using enum MorseSymbol;

// Joins the accessible name and the child count into one string: a view named "A N" without
// children gives "A N/0". A widget without an accessible interface gives "none", so it fails as a
// readable mismatch instead of through a null pointer.
QString announced(QWidget& view) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
    return element ? element->text(QAccessible::Name) + "/" + QString::number(element->childCount())
                   : QString("none");
}

// Counts the events of one type a widget receives.
struct EventCount : QObject {
    // Counting starts here, so events delivered before the filter is installed are left out.
    EventCount(QObject& target, QEvent::Type type)
        : type(type) {
        target.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == type ? 1 : 0;
        // False passes the event on to the widget; true would swallow the very paint or layout
        // under test.
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

// A view told a longer tape takes the size of one built with it.
template <class View>
void expectHintFollowsALongerTape(const char* name) {
    auto model = anOnPaper<typename View::Model>();
    View view(model);
    const QSize before = view.sizeHint();
    model.faces.push_back(face("E", {dit}));
    view.setModel(model);
    // Both checks are needed: a hint that ignored the faces would still equal that of a fresh
    // view, and a hint that merely changed could have the wrong size.
    EXPECT_NE(view.sizeHint(), before) << name;
    EXPECT_EQ(view.sizeHint(), View(model).sizeHint()) << name;
}

} // namespace

TEST(TapeViews, AreAnnouncedAsOneElementNamedAfterTheirLetters) {
    struct Case {
        const char* view;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget&)> retell; // the same view with other faces
        QString before;
        QString after;
    };
    // Declared before the cases because their lambdas hold it by reference and run in the loop
    // below.
    const std::vector<GlyphFace> et = {face("E", {dit}), face("T", {dah})};
    // The first two views put a space between the letters of their name, the next three run them
    // together. AccentCheck has no letters, so its name stays the same when its model goes from 16
    // to 20.
    const Case cases[] = {
        {"GlyphTape", [] { return std::make_unique<GlyphTape>(GlyphTape::Model{.faces = an()}); },
         [&](QWidget& w) { static_cast<GlyphTape&>(w).setModel({.faces = et}); }, "A N/0", "E T/0"},
        {"BleedingTape",
         [] { return std::make_unique<BleedingTape>(BleedingTape::Model{.faces = an()}); },
         [&](QWidget& w) { static_cast<BleedingTape&>(w).setModel({.faces = et}); }, "A N/0",
         "E T/0"},
        {"MorseOnPaper",
         [] { return std::make_unique<MorseOnPaper>(MorseOnPaper::Model{.faces = an()}); },
         [&](QWidget& w) { static_cast<MorseOnPaper&>(w).setModel({.faces = et}); }, "AN/0",
         "ET/0"},
        {"CurvedTape",
         [] { return std::make_unique<CurvedTape>(CurvedTape::Model{.faces = an()}); },
         [&](QWidget& w) { static_cast<CurvedTape&>(w).setModel({.faces = et}); }, "AN/0", "ET/0"},
        {"SignalResolving",
         [] { return std::make_unique<SignalResolving>(SignalResolving::Model{.faces = an()}); },
         [&](QWidget& w) { static_cast<SignalResolving&>(w).setModel({.faces = et}); }, "AN/0",
         "ET/0"},
        {"AccentCheck", [] { return std::make_unique<AccentCheck>(AccentCheck::Model{16}); },
         [](QWidget& w) { static_cast<AccentCheck&>(w).setModel({20}); }, "Done/0", "Done/0"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QWidget> view = c.make();
        EXPECT_EQ(announced(*view), c.before) << c.view;
        c.retell(*view);
        EXPECT_EQ(announced(*view), c.after) << c.view;
    }
}

TEST(TapeViews, UpdateInPlaceAndAskForLayoutOnlyWhenTheirSizeChanges) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    GlyphTape::Model model = anOnPaper<GlyphTape::Model>();
    auto* tape = new GlyphTape(model);
    row->addWidget(tape);
    // The stretch takes the rest of the 400 points, which leaves the tape at the width it asks
    // for; a new hint then shows up directly in width().
    row->addStretch();
    window.resize(400, 60);
    window.show();
    // The counters are made after this wait, to keep the work of opening the window out of their
    // numbers.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(tape->width(), 78);

    EventCount paints(*tape, QEvent::Paint);
    // Watched on the window, not the tape: Qt posts the layout request to the widget that owns the
    // layout.
    EventCount layouts(window, QEvent::LayoutRequest);
    // Delivers the layout requests first, so the new geometry is set, and then the remaining
    // events with the repaints. Without it the counts would be read while the events are still
    // queued, and a zero would prove nothing.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };

    tape->setModel(model);
    settle();
    EXPECT_EQ(paints.count, 0) << "the same model draws nothing anew";
    EXPECT_EQ(layouts.count, 0);

    // Changes the look of a face but not the room it takes, so a repaint is due and a layout is
    // not.
    model.faint = {1};
    tape->setModel(model);
    settle();
    // At least one, since how many paint events arrive is up to Qt and the window system.
    EXPECT_GE(paints.count, 1) << "a new look is drawn";
    EXPECT_EQ(layouts.count, 0) << "at the same size";

    // The extra E adds 24 to the width: 78 becomes 102.
    model.faces.push_back(face("E", {dit}));
    tape->setModel(model);
    settle();
    EXPECT_GE(layouts.count, 1);
    EXPECT_EQ(tape->width(), 78 + 18 + 6) << "the layout follows the longer tape";
}

TEST(TapeViews, SizeHintsFollowANewModel) {
    expectHintFollowsALongerTape<GlyphTape>("GlyphTape");
    expectHintFollowsALongerTape<BleedingTape>("BleedingTape");
    expectHintFollowsALongerTape<MorseOnPaper>("MorseOnPaper");
}

TEST(TapeViews, NumbersThatAreNotSizesDrawWithoutHarm) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // NaN fails every ordered comparison, so a guard like "x <= 0" lets it through. The infinities
    // have no int value at all, and 1e9 fits an int but leaves little headroom for sums and
    // products.
    for (const double bad : {nan, infinity, -infinity, -40.0, 0.0, 1e9}) {
        // Gives each paint call an image of its own. The pixels are not examined: a paint call
        // passes by returning.
        const auto draw = [&](auto paint) {
            QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            paint(painter);
        };
        const std::vector<GlyphFace> faces = an();
        const PaperStrip::Model strip{
            TapeLayout({{dit, dah}}, bad, bad, bad), bad, QStringList{"A"}, {}, bad, bad};
        draw([&](QPainter& p) { PaperStrip::paint(p, {bad, bad}, strip); });
        // The same bad model in a good size: a paint that gives up on a bad size would never reach
        // the model's numbers in the call above.
        draw([&](QPainter& p) { PaperStrip::paint(p, {60, 60}, strip); });

        const GlyphTape::Model glyph{faces, bad, bad, bad, TypeScale::caption(), bad, true, bad,
                                     bad,   bad, {0}, {}};
        draw([&](QPainter& p) { GlyphTape::paint(p, {60, 60}, glyph); });
        const BleedingTape::Model bleeding{
            faces, bad, bad, bad, TypeScale::caption(), bad, true, bad, {}, {}, bad, bad};
        draw([&](QPainter& p) { BleedingTape::paint(p, {bad, 60}, bleeding); });
        const MorseOnPaper::Model paper{faces, bad, bad,         bad, bad, TypeScale::caption(),
                                        bad,   bad, Theme::ink()};
        draw([&](QPainter& p) { MorseOnPaper::paint(p, {bad, bad}, paper); });
        draw([&](QPainter& p) { CurvedTape::paint(p, {bad, bad}, {faces, bad, bad, bad}); });
        // Here the last number alone is bad, so it is reached even if the earlier ones would have
        // ended the painting.
        draw([&](QPainter& p) { CurvedTape::paint(p, {60, 60}, {faces, 6, 20, bad}); });
        const SignalResolving::Model signal{faces,        2,           2, bad, bad, bad, true,
                                            Theme::ink(), Theme::ink()};
        draw([&](QPainter& p) { SignalResolving::paint(p, {60, bad}, signal); });
        draw([&](QPainter& p) { AccentCheck::paint(p, {bad, bad}, {bad}); });

        for (const QSize hint : {GlyphTape(glyph).sizeHint(), BleedingTape(bleeding).sizeHint(),
                                 MorseOnPaper(paper).sizeHint(), AccentCheck({bad}).sizeHint()}) {
            // Zero is allowed, but an invalid QSize, which is -1 by -1, fails. The bad value is
            // printed because the loop runs the same checks for all six.
            EXPECT_GE(hint.width(), 0) << bad;
            EXPECT_GE(hint.height(), 0) << bad;
        }
    }
}
