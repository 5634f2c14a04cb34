#pragma once

#include "MorseApp/TypeAnywhere/TextFieldPoster.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace kestrune {

// The permission window's own field for trying Type Anywhere: 28 points high, half transparent
// and closed to typing while the window's try section is disabled. Main thread only.
class TryField final : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 28;

    explicit TryField(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
};

// The field as the try sink edits it. A field that has gone refuses every change, so that the
// run ends rather than counting text nobody took. Main thread only.
class LineEditText final : public EditableText {
public:
    explicit LineEditText(QLineEdit* field);

    Range selection() const override;
    Range composedCharacter(int location) const override;
    bool shouldChange(Range range, const QString& replacement) override;
    void replace(Range range, const QString& replacement) override;

private:
    QPointer<QLineEdit> m_field;
};

} // namespace kestrune
