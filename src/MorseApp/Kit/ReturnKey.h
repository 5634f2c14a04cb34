#pragma once

class QAbstractButton;
class QKeyEvent;

namespace kestrune {

// Return (or the keypad's Enter) on a focused button clicks it, as Space does: Qt's push buttons
// take Return only in a dialog. Main thread only.
namespace ReturnKey {

// Clicks `button` and accepts the event when it is an unmodified Return; false otherwise.
bool clicks(QAbstractButton& button, QKeyEvent& event);

} // namespace ReturnKey

} // namespace kestrune
