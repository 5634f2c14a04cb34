#include "MorseApp/Shell/PlaceModules.h"

#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/StandInPlaces.h"

#include <utility>

namespace kestrune {

PlaceModules::List PlaceModules::standard() {
    List modules;
    modules.push_back(std::make_unique<HomeModule>());
    return modules;
}

PlaceModules::PlaceModules(List modules)
    : m_modules(std::move(modules))
    , m_standIn(std::make_unique<StandInPlaces>()) {}

PlaceModules::~PlaceModules() = default;

void PlaceModules::build(const PlaceParts& parts) {
    if (m_parts) {
        return;
    }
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

} // namespace kestrune
