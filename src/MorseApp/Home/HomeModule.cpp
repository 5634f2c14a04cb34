#include "MorseApp/Home/HomeModule.h"

#include "MorseApp/Home/FreePlayPanel.h"
#include "MorseApp/Instrument/InstrumentController.h"

namespace kestrune {

HomeModule::HomeModule(bool freePlay)
    : m_freePlay(freePlay) {}

HomeModule::~HomeModule() = default;

void HomeModule::build(const PlaceParts& parts) {
    m_parts.emplace(parts);
    m_stage = std::make_unique<StageText>(parts.controller);
}

QWidget* HomeModule::makePanel(const Place&) {
    return new FreePlayPanel(m_parts->controller, m_parts->store);
}

InstrumentRouting HomeModule::routing(const Place& place) const {
    InstrumentRouting routing = PlaceModule::routing(place);
    if (m_freePlay) {
        routing.transcribing = true;
    }
    return routing;
}

PlaceText* HomeModule::placeText(const Place&) {
    if (!m_parts) {
        return nullptr;
    }
    if (m_freePlay) {
        return &m_parts->controller;
    }
    return m_stage.get();
}

} // namespace kestrune
