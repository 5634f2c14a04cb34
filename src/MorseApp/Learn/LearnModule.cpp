/*
 * Builds the panels for the Learn places and owns the controller they share. build has to come
 * before makePanel for the panels to have content; without a learning record there is no
 * controller, and places that need one get an empty panel or a tab without content. Actions from
 * the panels go through later, which runs them from the event loop.
 */
#include "MorseApp/Learn/LearnModule.h"

#include "MorseApp/Instrument/Views/AnswerFocus.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/LearnPanel.h"
#include "MorseApp/Learn/LearnRunPanel.h"
#include "MorseApp/Learn/LearnTabPanel.h"
#include "MorseApp/Learn/PracticePanel.h"
#include "MorseApp/Learn/ReferenceChart.h"
#include "MorseCore/Course.h"

#include <QPointer>

namespace kestrune {

namespace {

// The palette's Window colour is painted only because autoFillBackground is on. The panel has no
// parent yet, so the caller takes it over.
QWidget* emptyPanel() {
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    panel->setPalette(palette);
    return panel;
}

} // namespace

LearnModule::LearnModule(std::shared_ptr<LearnInstrument> instrument)
    : m_instrument(std::move(instrument)) {}

LearnModule::~LearnModule() {
    // The controller hears the instrument through its adapter: it goes first.
    m_controller.reset();
    m_instrument.reset();
}

// These are the kinds makePanel has a case for; a kind added here alone would show an empty panel.
bool LearnModule::shows(const Place& place) const {
    switch (place.kind) {
    case Place::Kind::learn:
    case Place::Kind::lesson:
    case Place::Kind::drill:
        return true;
    default:
        return false;
    }
}

void LearnModule::build(const PlaceParts& parts) {
    // The first call decides: later parts are ignored, even if the first had no progress.
    if (m_parts) {
        return;
    }
    // Stored before the check for progress, because the reference tab and the tab switch need the
    // parts but no record.
    m_parts.emplace(parts);
    if (!parts.progress) {
        return;
    }
    m_controller = std::make_unique<LearnController>(*m_instrument, *parts.progress, parts.store,
                                                     parts.navigator, Course::standard());
}

QWidget* LearnModule::makePanel(const Place& place) {
    switch (place.kind) {
    case Place::Kind::learn:
        return tabPanel(place.tab);
    case Place::Kind::lesson:
    case Place::Kind::drill:
        if (m_controller) {
            // Lessons and drills share one panel class, which gets only the controller, not the
            // place.
            return new LearnRunPanel(*m_controller);
        }
        return emptyPanel();
    default:
        return emptyPanel();
    }
}

QWidget* LearnModule::tabPanel(LearnTab tab) {
    QWidget* content = nullptr;
    bool bleeds = false;
    switch (tab) {
    case LearnTab::reference:
        if (m_parts) {
            content = new ReferencePanel(m_instrument, m_parts->store);
        }
        break;
    case LearnTab::practice:
        if (m_controller) {
            content = new PracticePanel(*m_controller);
        }
        break;
    case LearnTab::course:
    case LearnTab::progress:
        if (m_controller) {
            // m_parts can be used here without a check, since a controller is created only after
            // the parts are stored.
            content = new LearnTabPanel(
                *m_controller, m_parts->navigator, tab,
                [this](std::function<void()> action) { later(std::move(action)); });
            bleeds = true;
        }
        break;
    }
    auto* panel = new LearnPanel(tab, content, bleeds);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    panel->setPalette(palette);
    if (m_parts) {
        AppNavigator* navigator = &m_parts->navigator;
        // Switching is put off so that a navigation that replaces this panel does not delete it
        // while its own callback runs. The callback holds this module, which must therefore
        // outlive the panel's use of it.
        panel->onTab = [this, navigator](LearnTab chosen) {
            later([navigator, chosen] { navigator->go(Place::makeLearn(chosen)); });
        };
    }
    return panel;
}

bool LearnModule::answerKey(const Place& place, const KeyEvent& event, QWidget* window) {
    // Typed keys are offered to the answer field only in a lesson, a drill or the practice tab;
    // elsewhere the result is false and AnswerFocus is not called.
    const bool answers = place.kind == Place::Kind::lesson || place.kind == Place::Kind::drill ||
                         (place.kind == Place::Kind::learn && place.tab == LearnTab::practice);
    return answers && AnswerFocus::type(event, window);
}

void LearnModule::settle() {
    // A run left open settles its answers into the learning record before the stores write.
    if (m_controller) {
        m_controller->stop();
    }
}

void LearnModule::later(std::function<void()> action) {
    // Queued even when called on the module's own thread, so the action runs after the caller has
    // returned. With the module as context, Qt drops an action still waiting when the module is
    // destroyed.
    QMetaObject::invokeMethod(
        this, [action = std::move(action)] { action(); }, Qt::QueuedConnection);
}

} // namespace kestrune
