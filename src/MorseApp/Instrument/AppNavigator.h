#pragma once

#include "MorseApp/Instrument/NavigatedInstrument.h"
#include "MorseCore/Place.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"

#include <functional>

namespace kestrune {

// Holds the place the main window shows and moves the application between places: every change
// of place goes through go(), which also tells the instrument who listens and where keys go.
// Main thread only.
class AppNavigator {
public:
    // Publishes `place` as the first place; the instrument is left as it is until go().
    AppNavigator(NavigatedInstrument& instrument, Place place);
    AppNavigator(const AppNavigator&) = delete;
    AppNavigator& operator=(const AppNavigator&) = delete;

    const Place& place() const { return m_place.value(); }
    // The Learn tab last gone to; course at first.
    LearnTab learnTab() const { return m_learnTab; }

    // The current place at once, then every place gone to.
    [[nodiscard]] Subscription subscribe(std::function<void(const Place&)> receiver);

    // Moves to `place`, also when it is the current one: ends a send, clears the guide and the
    // expected letter, routes keys and letters for the place, resets the framing where needed,
    // then publishes the place.
    void go(const Place& place);

    // Where keys go in a place: compose in Write, answer in Transcribe, else the instrument.
    static KeyContext keyContext(const Place& place);
    // Who hears decoded letters in a place.
    static std::optional<Surface> surface(const Place& place);
    // Whether moving between the two places resets the camera framing.
    static bool resetsFraming(const Place& from, const Place& to);

private:
    NavigatedInstrument& m_instrument;
    LearnTab m_learnTab = LearnTab::course;
    Published<Place> m_place;
};

} // namespace kestrune
