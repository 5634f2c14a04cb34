#pragma once

#include <QMargins>

namespace kestrune {

// The padding of a place's panel (left, top, right, bottom), for its layout's contents margins.
constexpr QMargins panelInsets() noexcept {
    return {16, 12, 16, 14};
}

} // namespace kestrune
