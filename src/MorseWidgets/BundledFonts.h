#pragma once

#include <QString>

namespace kestrune {

// The faces every text of the application is drawn with, bundled (dist/fonts) so that nothing
// drawn depends on the fonts a machine happens to have: a sans-serif family in three weights
// (regular, medium, semibold) for the interface and the share pictures, and a monospaced family
// (regular, bold) for Morse and codes.
namespace BundledFonts {

// Registers the bundled faces with the font database; the first call does the work. Called at
// start on the main thread; the first font asked for calls it too. Answers whether every face
// loaded.
bool load();

// The sans-serif family's name, or the default sans-serif when its faces did not load.
QString sans();

// The monospaced family's name, or the generic monospace when its faces did not load.
QString monospaced();

} // namespace BundledFonts

} // namespace kestrune
