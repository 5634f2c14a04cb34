/*
 * Ties the Transcribe place to the application by routing its panel, edit commands and keys to one
 * controller. build() has to run before makePanel(), which dereferences the controller.
 */
#include "MorseApp/Transcribe/TranscribeModule.h"

#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscribePanel.h"

namespace kestrune {

TranscribeModule::TranscribeModule(std::unique_ptr<TranscribeInstrument> instrument)
    : m_instrument(std::move(instrument)) {}

// Members go in reverse order of declaration, so the controller dies before the instrument it
// refers to.
TranscribeModule::~TranscribeModule() = default;

void TranscribeModule::build(const PlaceParts& parts) {
    m_controller = std::make_unique<TranscribeController>(*m_instrument, parts.store, parts.library,
                                                          TranscribeController::Now(), Scheduler(),
                                                          parts.drafts);
}

QWidget* TranscribeModule::makePanel(const Place&) {
    return new TranscribePanel(*m_controller);
}

PlaceText* TranscribeModule::placeText(const Place&) {
    return m_controller.get();
}

// Before build() the key counts as not handled.
bool TranscribeModule::answerKey(const Place&, const KeyEvent& event, QWidget*) {
    return m_controller && m_controller->typeKey(event);
}

} // namespace kestrune
