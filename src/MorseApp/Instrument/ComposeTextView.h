#pragma once

#include <QPlainTextEdit>

namespace kestrune {

// The Write place's message field. Key input tells it from other text fields: while it has
// focus in the compose context the bound keys still key the instrument.
class ComposeTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;
};

} // namespace kestrune
