/*
 * Keeps a lesson screen and a practice panel in one layout and shows at most one of them. Two
 * subscriptions on the Learn controller lead to the same follow(), which reads both models afresh,
 * so it does not matter which of them changed.
 */
#include "MorseApp/Learn/LearnRunPanel.h"

#include "MorseApp/Learn/LearnController.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/LessonView.h"
#include "MorseApp/Learn/PracticePanel.h"

#include <QVBoxLayout>

namespace kestrune {

LearnRunPanel::LearnRunPanel(LearnController& learn, QWidget* parent)
    : QWidget(parent)
    , m_learn(learn) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_lesson = new LessonView(m_learn.clock(), LearnDrawing::reducesMotion(), this);
    m_lesson->setActions(m_learn.actions(), [this] {
        // Close first, then move: the course is asked for once the lesson has been closed.
        m_learn.closeLesson();
        m_learn.navigator().go(Place::makeLearn(LearnTab::course));
    });
    m_practice = new PracticePanel(m_learn, this);
    stack->addWidget(m_lesson);
    stack->addWidget(m_practice);
    m_lesson->hide();
    m_practice->hide();
    // Subscribed last, since follow() uses both child panels and must find them built.
    m_lessonModel = m_learn.lesson().subscribe([this](const auto&) { follow(); });
    m_practiceModel = m_learn.practice().subscribePart(
        [](const PracticeModel& model) { return model.running.has_value(); },
        [this](bool) { follow(); });
}

LearnRunPanel::~LearnRunPanel() = default;

void LearnRunPanel::follow() {
    const auto& lesson = m_learn.lesson().value();
    if (lesson) {
        m_lesson->set(*lesson);
    } else {
        // The window types into the first field it finds, hidden ancestors or not.
        m_lesson->content()->answer()->retire();
    }
    // A lesson wins over a run: with both present the practice panel stays hidden until the lesson
    // is gone.
    const bool running = !lesson && m_learn.practice().value().running.has_value();
    m_lesson->setVisible(lesson.has_value());
    m_practice->setVisible(running);
}

} // namespace kestrune
