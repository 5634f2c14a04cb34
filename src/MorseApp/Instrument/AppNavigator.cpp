/*
 * Moves the application between places in a fixed order: the instrument is quieted and routed
 * first and the place is published last, so a receiver finds the instrument already set for it.
 * The routing comes from the function given at construction or, without one, from the standard
 * table built with the two switches below.
 */
#include "MorseApp/Instrument/AppNavigator.h"

#include "MorseApp/Instrument/KeyingLog.h"

#include <utility>

namespace kestrune {

AppNavigator::AppNavigator(NavigatedInstrument& instrument, Place place, Routes routes)
    : m_instrument(instrument)
    , m_routes(routes ? std::move(routes) : Routes(&AppNavigator::routing))
    , m_place(place) {}

Subscription AppNavigator::subscribe(std::function<void(const Place&)> receiver) {
    return m_place.subscribe(std::move(receiver));
}

namespace {

KeyContext keyContext(const Place& place) {
    switch (place.kind) {
    case Place::Kind::write:
        return KeyContext::compose;
    case Place::Kind::transcribe:
        return KeyContext::answer;
    default:
        return KeyContext::instrument;
    }
}

std::optional<Surface> surface(const Place& place) {
    switch (place.kind) {
    case Place::Kind::learn:
    case Place::Kind::lesson:
    case Place::Kind::drill:
        return Surface::learn;
    case Place::Kind::onboarding:
        return Surface::onboarding;
    case Place::Kind::write:
        return Surface::write;
    case Place::Kind::home:
    case Place::Kind::transcribe:
    case Place::Kind::library:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

InstrumentRouting AppNavigator::routing(const Place& place) {
    return InstrumentRouting{
        .keyContext = keyContext(place),
        .transcribing = place.kind == Place::Kind::write,
        .surface = surface(place),
        .knobKeys = place.kind != Place::Kind::transcribe,
    };
}

bool AppNavigator::resetsFraming(const Place& from, const Place& to) {
    const auto fromGroup = from.group();
    const auto toGroup = to.group();
    // A place without a group resets the framing even when moving to itself: two empty groups do
    // not count as equal.
    return !fromGroup || !toGroup || *fromGroup != *toGroup;
}

void AppNavigator::go(const Place& place) {
    // Worked out first, while m_place still holds the place being left.
    const bool reset = resetsFraming(m_place.value(), place);
    m_instrument.stopSending();
    m_instrument.clearGhost();
    m_instrument.route(m_routes(place));
    // Where the keys go from now on.
    qCDebug(keyingLog, "place: %s", place.description().c_str());
    // An empty framing also compares unequal to hero, so hero is set then too.
    if (reset || m_instrument.framing() != Framing::hero) {
        m_instrument.setFraming(Framing::hero);
    }
    // Kept before publishing, so a receiver that asks for learnTab() gets the new tab.
    if (place.kind == Place::Kind::learn) {
        m_learnTab = place.tab;
    }
    m_place.publish(place);
}

} // namespace kestrune
