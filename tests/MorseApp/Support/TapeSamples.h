#pragma once

#include "MorseCore/GlyphFace.h"
#include "MorseApp/Support/TapePictures.h"

#include <vector>

// The sample tape the tape view tests share.
namespace TapeSamples {

inline std::vector<kestrune::GlyphFace> an() {
    using enum kestrune::MorseSymbol;
    return {TapePictures::face("A", {dit, dah}), TapePictures::face("N", {dah, dit})};
}

// A and N with unit 6 and three-unit gaps on paper 30 high, for any model with those fields:
// the marks are 78 points long, A's slot centred at 15 and N's at 63.
template <class Model>
Model anOnPaper() {
    Model model;
    model.faces = an();
    model.unit = 6;
    model.gapUnits = 3;
    model.paperHeight = 30;
    return model;
}

} // namespace TapeSamples
