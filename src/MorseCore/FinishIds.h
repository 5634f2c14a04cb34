#pragma once

#include <QStringView>

#include <array>

namespace kestrune {

// The identifiers of the machine's finishes in the order they are offered; the first is the
// default. The settings store checks stored finishes against these without the machine's colours.
inline constexpr std::array<const char16_t*, 7> finishIds{
    u"silver", u"black", u"midnight", u"alpine", u"sky", u"red", u"blush"};

inline bool isFinishId(QStringView id) {
    for (const char16_t* known : finishIds) {
        if (id == QStringView(known)) {
            return true;
        }
    }
    return false;
}

} // namespace kestrune
