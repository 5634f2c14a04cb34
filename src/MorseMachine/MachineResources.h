#pragma once

#include <QString>

namespace kestrune {

// Where the machine page folder lies: share/kestrune/web beside bin/, in the build tree and in
// an installed tree alike.
struct MachineResources {
    // <executable dir>/../share/kestrune/web, cleaned; read afresh each time.
    static QString webDirectory();
    static QString indexFile() { return webDirectory() + QStringLiteral("/index.html"); }
    static QString stillImageFile() { return webDirectory() + QStringLiteral("/still.png"); }
};

} // namespace kestrune
