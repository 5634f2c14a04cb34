#pragma once

#include "MorseApp/Instrument/Views/PlainTextView.h"

namespace kestrune {

// A text view that keyed letters are written into (Write's compose field). Key input tells it
// from other text fields: while it has focus in the compose context the bound keys still key the
// instrument. Key input knows only this kind, not the place that derives from it.
class KeyedTextView : public PlainTextView {
    Q_OBJECT

public:
    explicit KeyedTextView(qreal lineSpacing, QWidget* parent = nullptr)
        : PlainTextView(lineSpacing, parent) {}
};

} // namespace kestrune
