/*
 * Builds the child view that belongs to the given tab and ties it to the Learn controller. The
 * course and progress views start from their model's current value and are then updated in place
 * through m_model. What the learner asks for on the course map goes back to the controller or the
 * navigator by way of `later`.
 */
#include "MorseApp/Learn/LearnTabPanel.h"

#include "MorseApp/Learn/CourseView.h"
#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/PracticePanel.h"
#include "MorseApp/Learn/ProgressTabView.h"

#include <QVBoxLayout>

namespace kestrune {

LearnTabPanel::LearnTabPanel(LearnController& learn, AppNavigator& navigator, LearnTab tab,
                             std::function<void(std::function<void()>)> later, QWidget* parent)
    : QWidget(parent)
    , m_learn(learn)
    , m_tab(tab) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The deferred actions capture this plain pointer and not `this`, because the panel may be
    // gone by the time they run.
    LearnController* controller = &m_learn;
    switch (tab) {
    case LearnTab::course: {
        m_course = new CourseView(learn.course().value(), this);
        m_course->onStart = [controller, later](int chapter) {
            later([controller, chapter] { controller->startLesson(chapter); });
        };
        m_course->onLocked = [controller, later](int chapter) {
            later([controller, chapter] { controller->offerPractice(chapter); });
        };
        AppNavigator* go = &navigator;
        m_course->onSuggestion = [go, later] {
            later([go] { go->go(Place::makeLearn(LearnTab::practice)); });
        };
        // One subscription member is enough, as a panel runs a single branch of this switch.
        m_model = learn.course().subscribe(
            [this](const CourseModel& model) { m_course->setModel(model); });
        layout->addWidget(m_course);
        setFocusProxy(m_course);
        break;
    }
    case LearnTab::practice:
        // Takes the controller itself, so nothing is subscribed here.
        layout->addWidget(new PracticePanel(learn, this));
        break;
    case LearnTab::progress:
        m_progress = new ProgressTabView(learn.progressModel().value(), this);
        m_model = learn.progressModel().subscribe(
            [this](const ProgressModel& model) { m_progress->setModel(model); });
        layout->addWidget(m_progress);
        break;
    case LearnTab::reference:
        break; // the Learn module builds the chart on the instrument
    }
}

LearnTabPanel::~LearnTabPanel() = default;

} // namespace kestrune
