#pragma once

#include <QLineEdit>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace kestrune {

// The editable name at the top of the detail: shows the draft for the shown item, else its
// stored name; every change of the text is reported, and Return or losing focus commits.
class NameField final : public QLineEdit {
    Q_OBJECT

public:
    explicit NameField(QWidget* parent = nullptr);

    void show(QUuid id, const QString& name, std::optional<QString> draft, bool enabled);
    std::function<void(QUuid, const QString&)> onEdit;
    std::function<void()> onCommit;

    QUuid id() const { return m_id; }

private:
    QUuid m_id;
};

} // namespace kestrune
