#pragma once

#include "MorseApp/Stores/RecordFile.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// What the user is told once at launch: a headline and its explanation.
struct StartupNotice {
    QString headline;
    QString explanation;

    // One notice for every file the stores could not read: what it was, why, and where what it
    // held is kept now. None when every file was read.
    static std::optional<StartupNotice> unreadFiles(const std::vector<UnreadFile>& files);

    friend bool operator==(const StartupNotice&, const StartupNotice&) = default;
};

} // namespace kestrune
