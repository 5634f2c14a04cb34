#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace kestrune {

// A few choices side by side on a plate, the chosen one filled with the accent. It is one stop
// for the keyboard: Left and Right choose the neighbouring choice. A click or a key tells
// `onChoose`; setSelected() only shows. Main thread only.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 24;         // points
    static constexpr int segmentPadding = 12; // on each side of a title
    static constexpr int minimumSegment = 36; // points

    // `name` is what assistive technology announces for the whole picker.
    SegmentedPicker(const QString& name, const QStringList& titles, QWidget* parent = nullptr);

    std::function<void(int index)> onChoose;

    int selected() const;
    void setSelected(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(m_segments.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
    void focusInEvent(class QFocusEvent* event) override;
    void focusOutEvent(class QFocusEvent* event) override;

private:
    void choose(int index);

    QButtonGroup* m_group;
    std::vector<QAbstractButton*> m_segments;
};

} // namespace kestrune
