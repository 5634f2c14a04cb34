#pragma once

#include "MorseApp/Share/ExportCheck/ExportCheck.h"

namespace kestrune::ExportCheck {

// Reads a checked video back with FFmpeg: the frames of its video track, the picture at 1 s
// (corner and machine samples of its top 1080 × 720 pixels) and its soundtrack decoded to text
// at 48 kHz mono. A file without both tracks, or one that cannot be decoded, is cannotWrite with
// what went wrong. Any thread.
std::expected<Reading, ExportProblem> readVideo(const QString& file, double msPerFrame);

} // namespace kestrune::ExportCheck
