#pragma once

class QLabel;

namespace kestrune {

// Styles `label` as the small explanatory note under a group of settings: footnote size in the
// secondary colour, 10 points in from both sides, across the full width, wrapped onto as many
// lines as it needs and aligned to the leading edge. Returns `label` (null stays null).
QLabel* settingsFooter(QLabel* label);

} // namespace kestrune
