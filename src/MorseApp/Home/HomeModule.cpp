/*
 * Fills the home place with the Home screen or the free-play panel, as m_freePlay decided at
 * construction; the same flag picks the text for the edit commands and the routing. build() has to
 * run before makePanel(), which reads the parts it stores. Clicks on the Home screen come back as
 * queued calls to start() and pillar(), which move the navigator.
 */
#include "MorseApp/Home/HomeModule.h"

#include "MorseApp/Home/FreePlayPanel.h"
#include "MorseApp/Home/HomeView.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Kit/HeldSubscription.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseCore/Course.h"

#include <QObject>
#include <QPointer>

namespace kestrune {

HomeModule::HomeModule(std::unique_ptr<HomeInstrument> instrument, bool freePlay, Start start)
    : m_instrument(std::move(instrument))
    , m_freePlay(freePlay)
    , m_start(std::move(start))
    , m_context(std::make_unique<QObject>()) {}

HomeModule::~HomeModule() = default;

// A second call replaces the stage too, so a pointer got from stageText() before it is no longer
// valid.
void HomeModule::build(const PlaceParts& parts) {
    m_parts.emplace(parts);
    m_stage = std::make_unique<StageText>(*m_instrument);
}

HomeModel HomeModule::model() const {
    if (!m_parts || !m_parts->progress) {
        return HomeModel::suggesting(LearnProgress{}, Course::standard());
    }
    return HomeModel::suggesting(m_parts->progress->progress(), Course::standard());
}

QWidget* HomeModule::makePanel(const Place&) {
    if (m_freePlay) {
        return new FreePlayPanel(*m_instrument, m_parts->store);
    }
    auto* view = new HomeView(model());
    // A move replaces this panel: it waits until the click is over.
    QObject* context = m_context.get();
    // m_context receives the queued call: if the module is destroyed first, Qt drops the call and
    // `this` is not touched.
    view->onStart = [this, context] {
        QMetaObject::invokeMethod(
            context, [this] { start(); }, Qt::QueuedConnection);
    };
    view->onPillar = [this, context](Pillar chosen) {
        QMetaObject::invokeMethod(
            context, [this, chosen] { pillar(chosen); }, Qt::QueuedConnection);
    };
    if (m_parts->progress) {
        // The callback holds a bare pointer to the view, so the subscription is tied to that view
        // and must not outlive it.
        holdSubscription(*view, m_parts->progress->subscribe([view](const LearnProgress& progress) {
            view->setModel(HomeModel::suggesting(progress, Course::standard()));
        }));
    }
    return view;
}

// A start that returns false, or none at all, falls through to the lesson, whose number is worked
// out from the record as it is now.
void HomeModule::start() {
    if (m_start && m_start()) {
        return;
    }
    m_parts->navigator.go(Place::makeLesson(model().suggested.number));
}

void HomeModule::pillar(Pillar pillar) {
    switch (pillar) {
    case Pillar::learn:
        m_parts->navigator.go(Place::makeLearn(m_parts->navigator.learnTab()));
        break;
    case Pillar::write:
        m_parts->navigator.go(Place::makeWrite());
        break;
    case Pillar::transcribe:
        m_parts->navigator.go(Place::makeTranscribe());
        break;
    }
}

InstrumentRouting HomeModule::routing(const Place& place) const {
    InstrumentRouting routing = PlaceModule::routing(place);
    if (m_freePlay) {
        routing.transcribing = true;
    }
    return routing;
}

// Null before build() in both modes, though the transcript exists from construction.
PlaceText* HomeModule::placeText(const Place&) {
    if (!m_parts) {
        return nullptr;
    }
    if (m_freePlay) {
        return &m_instrument->transcript();
    }
    return m_stage.get();
}

std::optional<ShareSite> HomeModule::shareSite(const Place& place) const {
    return shows(place) ? std::optional(ShareSite::stage) : std::nullopt;
}

} // namespace kestrune
