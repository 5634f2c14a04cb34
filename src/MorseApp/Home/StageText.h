#pragma once

#include "MorseCore/PlaceText.h"

namespace kestrune {

class HomeInstrument;

// What home's stage offers the edit commands: no text to copy (the stage shows the tape, not a
// transcript), and Clear as soon as the stage has marks or the instrument can clear. Main thread
// only; the instrument must outlive it.
class StageText final : public PlaceText {
public:
    explicit StageText(HomeInstrument& instrument)
        : m_instrument(instrument) {}

    QString copyableText() const override { return {}; }
    QString copyableMorse() const override { return {}; }
    bool canClear() const override;
    void clear() override;

private:
    HomeInstrument& m_instrument;
};

} // namespace kestrune
