/*
 * Checks how a list of place modules divides the application's places among them, with a fake
 * Write module put ahead of the standard ones. The fixture joins that list to a navigator and an
 * instrument controller running on fake time. The navigator asks the list for a place's routing,
 * so going to a place sets the controller to what that place's module returns. Modules receive
 * their parts through build() before a test asks them for panels, text or controllers. The second
 * test adds a library store and follows a rename and a deletion through module, store and menu
 * commands.
 */
#include "MorseApp/Shell/PlaceModules.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Library/LibraryModule.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscribeModule.h"
#include "MorseApp/Learn/LearnModule.h"
#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Support/ControllerTesting.h"
#include "Support/FakeTime.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrune {
namespace {

// A Write module as a new place would bring it: its own panel, routing and text.
struct WriteModule final : PlaceModule, PlaceText {
    // Counts the calls that reach this module, which shows whether a repeated build of the list is
    // passed on.
    int builds = 0;
    // Panels in the order they were made, not owned here. Once a test deletes its panel, the
    // pointer left in this list must not be followed.
    std::vector<QWidget*> panels;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::write; }
    void build(const PlaceParts&) override { ++builds; }
    QWidget* makePanel(const Place&) override { return panels.emplace_back(new QWidget); }
    InstrumentRouting routing(const Place&) const override {
        return InstrumentRouting{.keyContext = KeyContext::compose,
                                 .transcribing = false,
                                 .surface = Surface::write,
                                 .knobKeys = false};
    }
    // The module is its own text source, so a test can recognise the answer by comparing it with
    // the module's address.
    PlaceText* placeText(const Place&) override { return this; }
    bool composeKey(const Place&, const KeyEvent&) override { return true; }

    QString copyableText() const override { return QStringLiteral("text"); }
    QString copyableMorse() const override { return QStringLiteral("-"); }
    bool canClear() const override { return true; }
    void clear() override {}
};

// The order of the members matters, since they are initialised from top to bottom and destroyed in
// reverse. The scheduler needs the clock, the controller needs both, `places` uses the controller
// and `ownWrite`, and the navigator's callback reads `places`.
struct Modules : testing::Test {
    QTemporaryDir folder;
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<RecordingSound>(), std::make_shared<RecordingMachine>(), time.clock(),
        scheduler.scheduler()};
    SettingsStore store{folder.path(), scheduler.scheduler(), AtomicFile::write};
    ControllerNavigation navigation{controller};
    std::unique_ptr<WriteModule> ownWrite = std::make_unique<WriteModule>();
    // Bound while `ownWrite` still holds the module. Building `places` moves the module into the
    // list and leaves `ownWrite` null, so tests must go through this reference.
    WriteModule& write = *ownWrite;
    PlaceModules places{[this] {
        // First, so that it takes Write from the standard list's own.
        PlaceModules::List list = PlaceModules::standard(controller);
        list.insert(list.begin(), std::move(ownWrite));
        return list;
    }()};
    AppNavigator navigator{navigation, Place::makeHome(),
                           [this](const Place& place) { return places.routing(place); }};

    // Leaves the library out. A test that needs one sets it on the returned value before it calls
    // build().
    PlaceParts parts() {
        return PlaceParts{.controller = controller, .store = store, .navigator = navigator};
    }
};

TEST_F(Modules, AModuleInTheListTakesItsPlaceFromTheStandIn) {
    places.build(parts());
    // The second call must not reach the modules, so the count stays at 1 after two builds.
    places.build(parts());
    EXPECT_EQ(write.builds, 1) << "built once";

    EXPECT_EQ(&places.module(Place::makeWrite()), &write);
    QWidget* panel = places.makePanel(Place::makeWrite());
    EXPECT_EQ(write.panels, std::vector<QWidget*>{panel});
    // The panel was made without a parent, so no other widget will delete it.
    delete panel;
    EXPECT_EQ(places.placeText(Place::makeWrite()), &write);

    // Going there routes the instrument as the module says.
    navigator.go(Place::makeWrite());
    EXPECT_EQ(controller.routing(), write.routing(Place::makeWrite()));
    navigator.go(Place::makeHome());
    // The expected routing is asked of the Home module itself, so that the test does not repeat
    // its values. The next line then fixes the one value that matters here.
    EXPECT_EQ(controller.routing(), places.module(Place::makeHome()).routing(Place::makeHome()));
    EXPECT_FALSE(controller.routing().transcribing) << "the Home screen transcribes nothing";

    // The places without a module of their own stay with the stand-in.
    EXPECT_NE(dynamic_cast<HomeModule*>(&places.module(Place::makeHome())), nullptr);
    // A dynamic_cast of a pointer gives null for another type, so a place shown by the wrong
    // module fails with that place's description.
    for (const Place& place : {Place::makeLearn(LearnTab::progress), Place::makeDrill()}) {
        EXPECT_NE(dynamic_cast<LearnModule*>(&places.module(place)), nullptr)
            << place.description();
    }
    // With no library in the parts, the Library place keeps the navigator's own routing and has no
    // text to copy or clear.
    for (const Place& place : {Place::makeLibrary()}) {
        PlaceModule& module = places.module(place);
        EXPECT_NE(&module, &write) << place.description();
        EXPECT_EQ(dynamic_cast<HomeModule*>(&module), nullptr) << place.description();
        EXPECT_EQ(module.routing(place), AppNavigator::routing(place)) << place.description();
        EXPECT_EQ(places.placeText(place), nullptr) << place.description();
    }
    // Transcribe has its module, routed as the navigator routes it, its controller offering
    // the edit commands.
    auto* transcribe = dynamic_cast<TranscribeModule*>(&places.module(Place::makeTranscribe()));
    ASSERT_NE(transcribe, nullptr);
    EXPECT_EQ(transcribe->routing(Place::makeTranscribe()),
              AppNavigator::routing(Place::makeTranscribe()));
    EXPECT_EQ(places.placeText(Place::makeTranscribe()), transcribe->controller());
}

TEST_F(Modules, TheLibraryOffersUndoDeleteWhateverPlaceIsInFrontAndSettlesARename) {
    // Items and trash folder both lie under this directory, which is removed when the test ends.
    QTemporaryDir data;
    LibraryStore library(data.path(), LibraryStore::trash(data.filePath(QStringLiteral("Trash"))),
                         scheduler.scheduler(), AtomicFile::write,
                         [] { return QDateTime::currentDateTimeUtc(); });
    const QUuid id = QUuid::createUuid();
    library.save(LibraryItem(id, LibraryKind::message, LibrarySource::typed, QStringLiteral("one"),
                             QStringLiteral("SOS"), QDateTime::currentDateTimeUtc(), std::nullopt,
                             SessionTape(), std::nullopt));
    // The store works on the fake scheduler, which this test never advances, so the write is asked
    // for directly.
    library.flush();
    PlaceParts withLibrary = parts();
    // Has to come before build(), which hands the parts over only once.
    withLibrary.library = &library;
    places.build(withLibrary);
    auto* module = dynamic_cast<LibraryModule*>(&places.module(Place::makeLibrary()));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->controller(), nullptr);
    // Each query below starts from a new MenuState, so a value left by an earlier one cannot
    // satisfy a later check.
    MenuState fresh;
    places.offerAnywhere(fresh);
    EXPECT_EQ(fresh.canUndoDelete, false);
    EXPECT_FALSE(places.perform(MenuCommand::copyText));

    // A rename in progress reaches the store when the modules settle (at quit, on closing).
    navigator.go(Place::makeLibrary());
    module->controller()->editName(QStringLiteral("renamed"), id);
    places.settle();
    EXPECT_EQ(library.items().at(0).name, "renamed");

    module->controller()->deleteSelected();
    // From here on Home is in front, so the offer and the undo both happen away from the Library.
    navigator.go(Place::makeHome());
    MenuState deleted;
    places.offerAnywhere(deleted);
    EXPECT_EQ(deleted.canUndoDelete, true);
    EXPECT_TRUE(places.perform(MenuCommand::undoDelete));
    EXPECT_EQ(library.items().size(), 1U);
    MenuState undone;
    places.offerAnywhere(undone);
    // One deletion allows one undo, after which the offer is withdrawn.
    EXPECT_EQ(undone.canUndoDelete, false);
}

} // namespace
} // namespace kestrune
