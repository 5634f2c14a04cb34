#pragma once

#include "MorseCore/SessionTape.h"

#include <QString>

namespace kestrune {

// What a place hands to sharing: a name for the files, the text and its tape. A plain value.
struct ShareSubject {
    QString name;
    QString text;
    SessionTape tape;

    friend bool operator==(const ShareSubject&, const ShareSubject&) = default;
};

} // namespace kestrune
