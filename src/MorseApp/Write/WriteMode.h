#pragma once

namespace kestrune {

// How the Write place takes a message: keyed on the instrument, or typed.
enum class WriteMode { key, type };

} // namespace kestrune
