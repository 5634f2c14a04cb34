#pragma once

#include "MorseCore/Place.h"
#include "MorseCore/Subscription.h"

#include <QWidget>

#include <functional>

namespace kestrune {

class AppNavigator;
class CourseView;
class LearnController;
class ProgressTabView;

// A screen of the Learn tab on the Learn controller: the course map on its `course` model, the
// practice chooser, or the heat map on its `progressModel`; each follows its model in place. The
// reference chart is built by the Learn module itself. Main thread only; the controller outlives
// it.
class LearnTabPanel final : public QWidget {
    Q_OBJECT

public:
    // `later` runs an action once the current event is over: most actions move to another place,
    // which replaces this panel.
    LearnTabPanel(LearnController& learn, AppNavigator& navigator, LearnTab tab,
                  std::function<void(std::function<void()>)> later, QWidget* parent = nullptr);
    ~LearnTabPanel() override;

    LearnTab tab() const { return m_tab; }
    CourseView* course() const { return m_course; }
    ProgressTabView* progress() const { return m_progress; }

private:
    LearnController& m_learn;
    LearnTab m_tab;
    CourseView* m_course = nullptr;
    ProgressTabView* m_progress = nullptr;
    Subscription m_model;
};

} // namespace kestrune
