#pragma once

#include "MorseApp/Kit/ShareAccess.h"

#include <functional>
#include <vector>

class QMenu;

namespace kestrune {

// The small menu of share kinds under a share button. Main thread.
namespace ShareMenu {

// A menu titled "Share" with one item per kind in the given order, titled by shareTitle();
// choosing one calls `choose` with its kind. The caller owns the menu.
QMenu* menu(const std::vector<ShareKind>& kinds, std::function<void(ShareKind)> choose);

} // namespace ShareMenu

} // namespace kestrune
