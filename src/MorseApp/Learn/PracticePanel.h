#pragma once

#include "MorseCore/Subscription.h"

#include <QWidget>

namespace kestrune {

class LearnController;
class PracticeView;

// The Learn tab's practice page in the main window: the practice screen on the Learn
// controller's published practice model, each control wired to one controller operation or
// one settings change. Follows the model in place. Main thread only; the controller outlives it.
class PracticePanel final : public QWidget {
    Q_OBJECT

public:
    explicit PracticePanel(LearnController& learn, QWidget* parent = nullptr);
    ~PracticePanel() override;

    PracticeView* view() const { return m_view; }

private:
    LearnController& m_learn;
    PracticeView* m_view = nullptr;
    Subscription m_model;
};

} // namespace kestrune
