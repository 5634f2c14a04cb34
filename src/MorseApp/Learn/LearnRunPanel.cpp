#include "MorseApp/Learn/LearnRunPanel.h"

namespace kestrune {

LearnRunPanel::LearnRunPanel(LearnController&, QWidget* parent)
    : QWidget(parent) {}

} // namespace kestrune
