/*
 * Supplies the default answers a place module inherits: standard routing, no text, no menu items,
 * no sharing and settings passed through. A module overrides just the hooks where its place
 * differs, while shows(), build() and makePanel() stay pure virtual.
 */
#include "MorseApp/Kit/PlaceModule.h"

#include "MorseApp/Instrument/Views/AnswerFocus.h"
#include "MorseApp/Instrument/AppNavigator.h"

namespace kestrune {

InstrumentRouting PlaceModule::routing(const Place& place) const {
    return AppNavigator::routing(place);
}

PlaceText* PlaceModule::placeText(const Place&) {
    return nullptr;
}

void PlaceModule::offer(const Place&, MenuState&) const {}

// The result says whether the event was taken, so an override that handles a key must return true.
bool PlaceModule::answerKey(const Place&, const KeyEvent& event, QWidget* window) {
    return AnswerFocus::type(event, window);
}

bool PlaceModule::composeKey(const Place&, const KeyEvent&) {
    return false;
}

bool PlaceModule::composeTyping(const Place&, const KeyEvent&) {
    return false;
}

void PlaceModule::offerAnywhere(MenuState&) const {}

bool PlaceModule::perform(MenuCommand) {
    return false;
}

std::optional<ShareSite> PlaceModule::shareSite(const Place&) const {
    return std::nullopt;
}

std::optional<ShareSubject> PlaceModule::shareSubject(ShareSite) const {
    return std::nullopt;
}

bool PlaceModule::shareHeld(ShareSite) const {
    return false;
}

void PlaceModule::settle() {}

InstrumentSettings PlaceModule::keyed(const InstrumentSettings& chosen) const {
    return chosen;
}

} // namespace kestrune
