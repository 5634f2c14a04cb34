#include "MorseApp/Shell/PlaceModules.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Library/LibraryModule.h"
#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/LearnModule.h"
#include "MorseApp/Onboarding/OnboardingModule.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Shell/ControllerLearnInstrument.h"
#include "MorseApp/Shell/ControllerLibraryInstrument.h"
#include "MorseApp/Shell/ControllerOnboardingInstrument.h"
#include "MorseApp/Shell/ControllerTranscribeInstrument.h"
#include "MorseApp/Shell/ControllerWriteInstrument.h"
#include "MorseApp/Shell/StandInPlaces.h"
#include "MorseApp/Transcribe/TranscribeModule.h"
#include "MorseApp/Write/WriteModule.h"

#include <algorithm>
#include <utility>

namespace kestrune {

PlaceModules::List PlaceModules::standard(InstrumentController& controller) {
    List modules;
    auto learn =
        std::make_unique<LearnModule>(std::make_shared<ControllerLearnInstrument>(controller));
    // Home's Start is the Learn controller's, once the Learn module has built one.
    LearnModule* learnModule = learn.get();
    auto home = std::make_unique<ControllerHomeInstrument>(controller);
    // Home stands before Learn in the list, so its Start holds a plain pointer to the Learn
    // module. Moving `learn` into the list below hands over ownership but leaves the module at the
    // same address, so the pointer holds while the list keeps it.
    modules.push_back(
        std::make_unique<HomeModule>(std::move(home), HomeModule::showsFreePlay, [learnModule] {
            LearnController* controller = learnModule->controller();
            if (!controller) {
                return false;
            }
            controller->startFromHome();
            return true;
        }));
    modules.push_back(std::move(learn));
    modules.push_back(
        std::make_unique<LibraryModule>(std::make_unique<ControllerLibraryInstrument>(controller)));
    modules.push_back(
        std::make_unique<WriteModule>(std::make_unique<ControllerWriteInstrument>(controller)));
    modules.push_back(std::make_unique<TranscribeModule>(
        std::make_unique<ControllerTranscribeInstrument>(controller)));
    modules.push_back(std::make_unique<OnboardingModule>(
        std::make_unique<ControllerOnboardingInstrument>(controller)));
    return modules;
}

PlaceModules::PlaceModules(List modules)
    : m_modules(std::move(modules))
    , m_standIn(std::make_unique<StandInPlaces>()) {}

PlaceModules::~PlaceModules() = default;

void PlaceModules::build(const PlaceParts& parts) {
    // A second call changes nothing, even with other parts: the first ones stay.
    if (m_parts) {
        return;
    }
    // Set before the modules build, so `built()` is already true if one of them asks during its
    // own build.
    m_parts.emplace(parts);
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        module->build(parts);
    }
    m_standIn->build(parts);
}

PlaceModule& PlaceModules::module(const Place& place) const {
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        if (module->shows(place)) {
            return *module;
        }
    }
    return *m_standIn;
}

PlaceText* PlaceModules::placeText(const std::optional<Place>& place) const {
    if (!m_parts) {
        return nullptr;
    }
    if (!place) {
        return &m_parts->controller;
    }
    return module(*place).placeText(*place);
}

void PlaceModules::offerAnywhere(MenuState& state) const {
    // One state passes through the modules in list order, so a later one sees what earlier ones
    // wrote.
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        module->offerAnywhere(state);
    }
}

bool PlaceModules::perform(MenuCommand command) const {
    // Stops at the first module that returns true, so a command is not carried out twice.
    return std::ranges::any_of(m_modules, [command](const std::unique_ptr<PlaceModule>& module) {
        return module->perform(command);
    });
}

std::optional<ShareSite> PlaceModules::shareSite(const Place& place) const {
    if (!built()) {
        return std::nullopt;
    }
    return module(place).shareSite(place);
}

std::optional<ShareSubject> PlaceModules::shareSubject(ShareSite site) const {
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        // An empty answer passes the question on to the next module.
        if (std::optional<ShareSubject> subject = module->shareSubject(site)) {
            return subject;
        }
    }
    return std::nullopt;
}

bool PlaceModules::shareHeld(ShareSite site) const {
    return std::ranges::any_of(m_modules, [site](const std::unique_ptr<PlaceModule>& module) {
        return module->shareHeld(site);
    });
}

void PlaceModules::settle() const {
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        module->settle();
    }
}

InstrumentSettings PlaceModules::keyed(const InstrumentSettings& chosen) const {
    InstrumentSettings settings = chosen;
    // Each module gets the settings the one before returned, so changes add up and the later
    // module wins on the same setting. With no modules, `chosen` comes back as it was.
    for (const std::unique_ptr<PlaceModule>& module : m_modules) {
        settings = module->keyed(settings);
    }
    return settings;
}

} // namespace kestrune
