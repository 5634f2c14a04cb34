#pragma once

namespace kestrune {

// How the letters of a text sent through the machine appear on the paper.
enum class GlyphDisplay {
    shown,   // each letter is printed under its marks once they have been sent
    held,    // the marks are printed; the letters wait until the owner reveals or forgets them
    earOnly, // nothing reaches the drawn machine: the text is only heard
};

} // namespace kestrune
