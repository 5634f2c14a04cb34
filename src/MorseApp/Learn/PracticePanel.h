#pragma once

#include <QWidget>

namespace kestrune {

class LearnController;

// The practice chooser and its runs. Main thread only; the controller outlives it.
class PracticePanel final : public QWidget {
    Q_OBJECT

public:
    explicit PracticePanel(LearnController& learn, QWidget* parent = nullptr);
};

} // namespace kestrune
