/*
 * Supplies a plain panel, text, key routing and key handling for whatever place it is asked about,
 * with special cases mainly for Write and onboarding. build() must come before a Write panel is
 * made or onboarding is skipped, since both use the parts it stores.
 */
#include "MorseApp/Shell/StandInPlaces.h"

#include "MorseApp/Home/FreePlayPanel.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Stores/ProgressStore.h"

#include <QVBoxLayout>

namespace kestrune {

// Constructor and destructor are defined here, where HomeInstrument is a complete type, as the
// unique_ptr to it requires; the header only declares it.
StandInPlaces::StandInPlaces() = default;

StandInPlaces::~StandInPlaces() = default;

void StandInPlaces::build(const PlaceParts& parts) {
    m_parts.emplace(parts);
    m_freePlay = std::make_unique<ControllerHomeInstrument>(parts.controller);
}

QWidget* StandInPlaces::makePanel(const Place& place) {
    switch (place.kind) {
    case Place::Kind::write:
        // Dereferences what build() made, so it must have run.
        return new FreePlayPanel(*m_freePlay, m_parts->store);
    case Place::Kind::onboarding:
        return onboardingPanel();
    case Place::Kind::home:
    case Place::Kind::learn:
    case Place::Kind::lesson:
    case Place::Kind::drill:
    case Place::Kind::transcribe:
    case Place::Kind::library:
        return emptyPanel();
    }
    return emptyPanel();
}

PlaceText* StandInPlaces::placeText(const Place& place) {
    // Before build() there is no controller to offer, so even Write answers null.
    if (m_parts && place.kind == Place::Kind::write) {
        return &m_parts->controller;
    }
    return nullptr;
}

InstrumentRouting StandInPlaces::routing(const Place& place) const {
    // Starts from the base class's routing and overrides two fields for Write, leaving the rest as
    // the base set them.
    InstrumentRouting routing = PlaceModule::routing(place);
    if (place.kind == Place::Kind::write) {
        // Without the Write controller there is no compose field to type into.
        routing.keyContext = KeyContext::instrument;
        routing.transcribing = true;
    }
    return routing;
}

bool StandInPlaces::answerKey(const Place& place, const KeyEvent& event, QWidget* window) {
    switch (place.kind) {
    case Place::Kind::write:
    case Place::Kind::transcribe:
        // False without asking the base class, whose handling the other places keep.
        return false;
    default:
        return PlaceModule::answerKey(place, event, window);
    }
}

QWidget* StandInPlaces::emptyPanel() {
    auto* panel = new QWidget;
    // A plain child widget does not paint its own background; with this it fills itself with the
    // Window colour set below.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    panel->setPalette(palette);
    return panel;
}

QWidget* StandInPlaces::onboardingPanel() {
    QWidget* panel = emptyPanel();
    auto* skip = new QuietButton(QStringLiteral("Skip"), panel);
    auto* layout = new QVBoxLayout(panel);
    // Equal stretches above and below keep the button centred vertically.
    layout->addStretch();
    layout->addWidget(skip, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Moving home replaces this panel, button and all: the move waits for the click to end.
    connect(skip, &QuietButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { skipOnboarding(); }, Qt::QueuedConnection);
    });
    return panel;
}

void StandInPlaces::skipOnboarding() {
    // Progress is read as a copy, changed and set back whole, so its other fields survive. Without
    // a progress store nothing is recorded, and the move home still happens.
    if (m_parts->progress) {
        LearnProgress progress = m_parts->progress->progress();
        progress.onboardingDone = true;
        m_parts->progress->setProgress(std::move(progress));
    }
    m_parts->navigator.go(Place::makeHome());
}

} // namespace kestrune
