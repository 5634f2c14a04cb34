#pragma once

#include "MorseCore/Subscription.h"

#include <QWidget>

namespace kestrune {

class LearnController;
class LessonView;
class PracticePanel;

// The main window's panel for a running lesson or drill: the lesson screen while the Learn
// controller publishes a lesson, else the practice panel while a practice run is on, else
// nothing. Ending the lesson closes it and shows the course. Follows the published models in
// place. Main thread only; the controller outlives it.
class LearnRunPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LearnRunPanel(LearnController& learn, QWidget* parent = nullptr);
    ~LearnRunPanel() override;

    LessonView* lessonView() const { return m_lesson; }
    PracticePanel* practicePanel() const { return m_practice; }

private:
    void follow();

    LearnController& m_learn;
    LessonView* m_lesson = nullptr;
    PracticePanel* m_practice = nullptr;
    Subscription m_lessonModel;
    Subscription m_practiceModel;
};

} // namespace kestrune
