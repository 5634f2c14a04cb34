#include "MorseApp/Write/WriteModule.h"

#include "MorseApp/Instrument/ComposeTextView.h"
#include "MorseApp/Instrument/TypeKey.h"
#include "MorseApp/Write/WriteController.h"
#include "MorseApp/Write/WritePanel.h"

namespace kestrune {

WriteModule::WriteModule() = default;

WriteModule::~WriteModule() = default;

void WriteModule::build(const PlaceParts& parts) {
    m_parts.emplace(parts);
    m_controller = std::make_unique<WriteController>(parts.controller, parts.store, parts.library,
                                                     parts.navigator, WriteController::Now(),
                                                     Scheduler(), parts.drafts);
}

QWidget* WriteModule::makePanel(const Place&) {
    return new WritePanel(*m_controller, m_parts->store);
}

InstrumentRouting WriteModule::routing(const Place& place) const {
    InstrumentRouting routing = PlaceModule::routing(place);
    if (m_controller && m_controller->model().mode == WriteMode::type) {
        routing.keyContext = KeyContext::answer;
    }
    return routing;
}

PlaceText* WriteModule::placeText(const Place&) {
    return m_controller.get();
}

bool WriteModule::answerKey(const Place&, const KeyEvent& event, QWidget*) {
    return typeIntoField(event);
}

bool WriteModule::composeKey(const Place&, const KeyEvent& event) {
    return typeIntoField(event);
}

bool WriteModule::composeTyping(const Place&, const KeyEvent&) {
    return m_controller && m_controller->typedInKeyMode();
}

bool WriteModule::typeIntoField(const KeyEvent& event) {
    ComposeTextView* field = m_controller ? m_controller->field() : nullptr;
    if (!field || field->isReadOnly() || !field->window()) {
        return false;
    }
    field->setFocus(Qt::OtherFocusReason);
    if (!field->hasFocus() && field->window()->focusWidget() != field) {
        return false;
    }
    typeKey(*field, event);
    return true;
}

} // namespace kestrune
