#pragma once

#include "MorseCore/SessionTape.h"

#include <QString>

namespace kestrune {

// What a place hands to sharing: a name, a text and a tape. A plain value.
struct ShareSubject {
    QString name;
    QString text;
    SessionTape tape;

    friend bool operator==(const ShareSubject& a, const ShareSubject& b) {
        return a.name == b.name && a.text == b.text && a.tape == b.tape;
    }
};

} // namespace kestrune
