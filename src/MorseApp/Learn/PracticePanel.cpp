/*
 * Builds the practice screen over a controller and connects the two in both directions. Presses
 * and option changes become controller calls or a settings change, and the practice model the
 * controller publishes is handed to the view as it stands. The panel keeps no copy of the model.
 */
#include "MorseApp/Learn/PracticePanel.h"

#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/PracticeView.h"
#include "MorseApp/Stores/SettingsStore.h"

#include <QVBoxLayout>

namespace kestrune {

PracticePanel::PracticePanel(LearnController& learn, QWidget* parent)
    : QWidget(parent)
    , m_learn(learn) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new PracticeView(m_learn.clock(), LearnDrawing::reducesMotion(), this);
    layout->addWidget(m_view);
    // The callbacks capture this pointer and not the panel, so they depend only on the
    // controller's lifetime.
    LearnController* controller = &m_learn;
    PracticeActions actions;
    actions.onDaily = [controller] { controller->startDaily(); };
    // The content is read when the button is pressed, so the drill uses the choice in force at
    // that moment.
    actions.onDrill = [controller](DrillMode mode) {
        controller->startDrill(mode, controller->practice().value().content);
    };
    actions.onContent = [controller](DrillContent content) { controller->setContent(content); };
    actions.onEarOnly = [controller](bool earOnly) { controller->setEarOnly(earOnly); };
    actions.onSpeed = [controller](const MorseTiming& timing) {
        controller->settings().modify([&](AppSettings& settings) {
            settings.instrument.timing = AppSettings::playable(timing);
        });
    };
    actions.onEnd = [controller] { controller->stop(); };
    actions.onStartChapter = [controller](int chapter) {
        // A press meant for the item the automatic advance just replaced.
        if (controller->justMoved()) {
            return;
        }
        controller->startLesson(chapter);
    };
    actions.lesson = m_learn.actions();
    m_view->setActions(std::move(actions));
    m_model =
        m_learn.practice().subscribe([this](const PracticeModel& model) { m_view->set(model); });
}

PracticePanel::~PracticePanel() = default;

} // namespace kestrune
