#include "MorseApp/Learn/PracticePanel.h"

namespace kestrune {

PracticePanel::PracticePanel(LearnController&, QWidget* parent)
    : QWidget(parent) {}

} // namespace kestrune
