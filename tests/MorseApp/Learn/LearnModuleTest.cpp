/*
 * Drives LearnModule as its host would: construct it over the rig's instrument, call build with
 * the parts, then ask makePanel for the widget of a place. The tests look inside the returned
 * panels for the expected views and follow the navigator as controls are used. Navigation started
 * from a panel is deferred, so the event loop has to run before the new place can be seen.
 */
#include "LearnRig.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseApp/Learn/CourseView.h"
#include "MorseApp/Learn/LearnModule.h"
#include "MorseApp/Learn/LearnPanel.h"
#include "MorseApp/Learn/LearnRunPanel.h"
#include "MorseApp/Learn/ProgressTabView.h"
#include "MorseApp/Learn/ReferenceChart.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kestrune {
namespace {

// The progress store goes in as a bare pointer that the rig still owns, so the rig must outlive
// any module built from these parts. Tests declare the rig first, and it is therefore destroyed
// last.
PlaceParts partsOf(test::LearnRig& rig) {
    return PlaceParts{.controller = rig.instrument,
                      .store = *rig.settings,
                      .navigator = rig.navigator,
                      .progress = rig.store.get()};
}

TEST(LearnModule, ShowsTheLearnPlacesEachOnItsScreen) {
    test::LearnRig rig;
    LearnModule module{std::make_shared<ControllerLearnInstrument>(rig.instrument)};
    // Asked before build on purpose: which places the module shows does not depend on its parts.
    for (const Place& place :
         {Place::makeLearn(LearnTab::course), Place::makeLesson(3), Place::makeDrill()}) {
        EXPECT_TRUE(module.shows(place)) << place.description();
    }
    EXPECT_FALSE(module.shows(Place::makeHome()));
    EXPECT_FALSE(module.shows(Place::makeWrite()));
    module.build(partsOf(rig));
    ASSERT_NE(module.controller(), nullptr);

    // Pairs a place with a check on the panel made for it.
    struct Case {
        Place place;
        std::function<bool(QWidget*)> shows;
    };
    // findChild searches only below a widget, which suits views nested in a panel. For a lesson
    // the panel itself is the LearnRunPanel, so that check casts it.
    const Case cases[] = {
        {Place::makeLearn(LearnTab::course),
         [](QWidget* panel) {
             const auto* map = panel->findChild<CourseView*>();
             // One station for each of the 20 chapters in the standard course.
             return map && map->stationCount() == 20;
         }},
        {Place::makeLearn(LearnTab::progress),
         [](QWidget* panel) {
             const auto* tab = panel->findChild<ProgressTabView*>();
             return tab && !tab->map()->tileViews().empty();
         }},
        {Place::makeLearn(LearnTab::reference),
         [](QWidget* panel) { return panel->findChild<ReferencePanel*>() != nullptr; }},
        {Place::makeLesson(1),
         [](QWidget* panel) { return qobject_cast<LearnRunPanel*>(panel) != nullptr; }},
    };
    for (const Case& c : cases) {
        // The caller owns the panel; the unique_ptr deletes it before the next place is tried.
        std::unique_ptr<QWidget> panel(module.makePanel(c.place));
        EXPECT_TRUE(c.shows(panel.get())) << c.place.description();
    }
    EXPECT_EQ(module.placeText(Place::makeLearn(LearnTab::course)), nullptr)
        << "the edit commands offer nothing on the Learn places";
}

TEST(LearnModule, TheSwitchAndTheMapMoveOnceTheClickIsOver) {
    test::LearnRig rig;
    LearnModule module{std::make_shared<ControllerLearnInstrument>(rig.instrument)};
    module.build(partsOf(rig));
    std::unique_ptr<QWidget> panel(module.makePanel(Place::makeLearn(LearnTab::course)));
    auto* learn = qobject_cast<LearnPanel*>(panel.get());
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->picker()->accessibleName(), "Learn");
    // Calls the picker's callback directly with index 2, the Progress tab.
    learn->picker()->onChoose(2);
    EXPECT_NE(rig.navigator.place(), Place::makeLearn(LearnTab::progress)) << "not in the click";
    // Runs the queued move; until then the navigator still reports the earlier place.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::progress));

    // The current chapter's Start opens its lesson through the controller.
    auto* map = panel->findChild<CourseView*>();
    // The test owns the Course panel, so its map is still there after the navigator has moved to
    // Progress.
    ASSERT_NE(map, nullptr);
    // The rig starts with an empty record, which makes chapter 1 the current one.
    ASSERT_EQ(map->station(0)->chapter().state.kind, ChapterState::Kind::current);
    map->station(0)->startButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.navigator.place(), Place::makeLesson(1));
    // Reaching the place is not enough: the controller must also hold a running lesson.
    ASSERT_TRUE(module.controller()->lesson().value());
}

TEST(LearnModule, WithoutAProgressStoreThePlacesAreEmpty) {
    test::LearnRig rig;
    LearnModule module{std::make_shared<ControllerLearnInstrument>(rig.instrument)};
    PlaceParts parts = partsOf(rig);
    // Cleared before build, which then creates no controller.
    parts.progress = nullptr;
    module.build(parts);
    EXPECT_EQ(module.controller(), nullptr);
    // Even so, makePanel has to return a widget for the Course place, as the next line searches
    // inside it.
    std::unique_ptr<QWidget> course(module.makePanel(Place::makeLearn(LearnTab::course)));
    EXPECT_EQ(course->findChild<CourseView*>(), nullptr);
    std::unique_ptr<QWidget> drill(module.makePanel(Place::makeDrill()));
    EXPECT_EQ(qobject_cast<LearnRunPanel*>(drill.get()), nullptr);
}

} // namespace
} // namespace kestrune
