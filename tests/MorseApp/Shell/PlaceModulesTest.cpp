#include "MorseApp/Shell/PlaceModules.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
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
    int builds = 0;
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
    PlaceText* placeText(const Place&) override { return this; }
    bool composeKey(const Place&, const KeyEvent&) override { return true; }

    QString copyableText() const override { return QStringLiteral("text"); }
    QString copyableMorse() const override { return QStringLiteral("-"); }
    bool canClear() const override { return true; }
    void clear() override {}
};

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
    WriteModule& write = *ownWrite;
    PlaceModules places{[this] {
        PlaceModules::List list = PlaceModules::standard();
        list.push_back(std::move(ownWrite));
        return list;
    }()};
    AppNavigator navigator{navigation, Place::makeHome(),
                           [this](const Place& place) { return places.routing(place); }};

    PlaceParts parts() {
        return PlaceParts{.controller = controller, .store = store, .navigator = navigator};
    }
};

TEST_F(Modules, AModuleInTheListTakesItsPlaceFromTheStandIn) {
    places.build(parts());
    places.build(parts());
    EXPECT_EQ(write.builds, 1) << "built once";

    EXPECT_EQ(&places.module(Place::makeWrite()), &write);
    QWidget* panel = places.makePanel(Place::makeWrite());
    EXPECT_EQ(write.panels, std::vector<QWidget*>{panel});
    delete panel;
    EXPECT_EQ(places.placeText(Place::makeWrite()), &write);

    // Going there routes the instrument as the module says.
    navigator.go(Place::makeWrite());
    EXPECT_EQ(controller.routing(), write.routing(Place::makeWrite()));
    navigator.go(Place::makeHome());
    EXPECT_EQ(controller.routing(), places.module(Place::makeHome()).routing(Place::makeHome()));
    EXPECT_TRUE(controller.routing().transcribing) << "home's free play transcribes";

    // The places without a module of their own stay with the stand-in.
    EXPECT_NE(dynamic_cast<HomeModule*>(&places.module(Place::makeHome())), nullptr);
    for (const Place& place : {Place::makeTranscribe(), Place::makeLibrary(), Place::makeDrill()}) {
        PlaceModule& module = places.module(place);
        EXPECT_NE(&module, &write) << place.description();
        EXPECT_EQ(dynamic_cast<HomeModule*>(&module), nullptr) << place.description();
        EXPECT_EQ(module.routing(place), AppNavigator::routing(place)) << place.description();
        EXPECT_EQ(places.placeText(place), nullptr) << place.description();
    }
}

} // namespace
} // namespace kestrune
