#pragma once

#include "MorseApp/Instrument/NavigatedInstrument.h"
#include "MorseCore/Place.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"

#include <functional>

namespace kestrune {

// Holds the place the main window shows and moves the application between places: every change
// of place goes through go(), which also routes the instrument for the place.
// Main thread only.
class AppNavigator {
public:
    // The routing of the instrument in a place.
    using Routes = std::function<InstrumentRouting(const Place&)>;

    // Publishes `place` as the first place; the instrument is left as it is until go(). Without
    // routes every place is routed as routing() says.
    AppNavigator(NavigatedInstrument& instrument, Place place, Routes routes = {});
    AppNavigator(const AppNavigator&) = delete;
    AppNavigator& operator=(const AppNavigator&) = delete;

    const Place& place() const { return m_place.value(); }
    // The Learn tab last gone to; course at first.
    LearnTab learnTab() const { return m_learnTab; }

    // The current place at once, then every place gone to.
    [[nodiscard]] Subscription subscribe(std::function<void(const Place&)> receiver);

    // Moves to `place`, also when it is the current one: ends a send, clears the guide, routes
    // the instrument for the place (which drops the expected letter), resets the framing where
    // needed, then publishes the place.
    void go(const Place& place);

    // The standard routing of a place: keys go to the compose field in Write, the answer field in
    // Transcribe, else the instrument; only Write transcribes; the Learn places, onboarding and
    // Write each hear their own letters; the knob keys everywhere but Transcribe.
    static InstrumentRouting routing(const Place& place);
    // Whether moving between the two places resets the camera framing.
    static bool resetsFraming(const Place& from, const Place& to);

private:
    NavigatedInstrument& m_instrument;
    Routes m_routes;
    LearnTab m_learnTab = LearnTab::course;
    Published<Place> m_place;
};

} // namespace kestrune
