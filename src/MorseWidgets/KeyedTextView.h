#pragma once

#include "MorseWidgets/KeyedControl.h"
#include "MorseWidgets/PlainTextView.h"

namespace kestrune {

// A text view that keyed letters are written into (Write's compose field): it carries the keyed
// text mark (KeyedControl), by which key input tells it from other text fields.
class KeyedTextView : public PlainTextView {
    Q_OBJECT

public:
    explicit KeyedTextView(qreal lineSpacing, QWidget* parent = nullptr)
        : PlainTextView(lineSpacing, parent) {
        KeyedControl::mark(*this, KeyedControl::Kind::keyedText);
    }
};

} // namespace kestrune
