#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QLineEdit>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestrune {

// The editable name at the top of the detail: shows the draft for the shown item, else its
// stored name; every change of the text is reported, and Return or losing focus commits. While
// it is not being edited, a name longer than the field ends in "…".
class NameField final : public QLineEdit, public DrawsText {
    Q_OBJECT

public:
    explicit NameField(QWidget* parent = nullptr);

    void show(QUuid id, const QString& name, std::optional<QString> draft, bool enabled);
    std::function<void(QUuid, const QString&)> onEdit;
    std::function<void()> onCommit;

    QUuid id() const { return m_id; }

    // The name as drawn while not edited, ending in "…" where it is longer than the field;
    // none while edited (the field's own text then scrolls to the caret).
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the field draws its text.
    QRectF textRoom() const;

    QUuid m_id;
};

} // namespace kestrune
