#pragma once

#include <QWidget>

namespace kestrune {

class LearnController;

// A running lesson or practice run. Main thread only; the controller outlives it.
class LearnRunPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LearnRunPanel(LearnController& learn, QWidget* parent = nullptr);
};

} // namespace kestrune
