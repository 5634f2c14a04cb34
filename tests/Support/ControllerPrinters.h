#pragma once

#include "MorseCore/HandKey.h"
#include "MorseMachine/MachineCommand.h"
#include "Support/CorePrinters.h"

#include <nlohmann/json.hpp>

#include <ostream>

// Readable failure messages for the instrument controller's page commands and hand keys.

namespace kestrune {

inline void PrintTo(const MachineCommand& command, std::ostream* os) {
    if (const auto json = command.toJson()) {
        *os << json->dump();
    } else {
        *os << "(command with a number that is not finite)";
    }
}

inline void PrintTo(const HandKey& key, std::ostream* os) {
    if (key.kind == HandKey::Kind::down) {
        *os << "down " << key.at;
    } else {
        *os << "up ";
        PrintTo(key.mark, os);
    }
}

} // namespace kestrune
