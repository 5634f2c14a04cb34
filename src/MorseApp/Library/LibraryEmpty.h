#pragma once

#include "MorseApp/Kit/GlassSheet.h"

namespace kestrune {

// What shows when nothing is saved: a tape of "73" and where saved items come from.
class LibraryEmpty final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr int tapeWidth = 236;
    static constexpr int textWidth = 240;

    explicit LibraryEmpty(QWidget* parent = nullptr);
};

} // namespace kestrune
