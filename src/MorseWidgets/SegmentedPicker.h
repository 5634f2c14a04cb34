#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace kestrune {

// A few choices side by side on a plate, the chosen one filled with the accent. By default it is
// one stop for the keyboard: Left and Right choose the neighbouring choice. A click or a key
// tells `onChoose`; setSelected() only shows. Main thread only.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    // Its size and how it takes the keyboard.
    struct Style {
        int height = 24;         // points
        int segmentPadding = 12; // on each side of a title
        int minimumSegment = 36; // points
        qreal radius = 6;        // the plate's corners
        // The chosen title's colour, and its focus ring's; none is the palette's highlighted text.
        std::optional<QColor> chosenInk;
        // Each segment a stop of its own that shows the focus ring itself, the arrows moving the
        // focus along them and Space choosing, as in a group of buttons.
        bool segmentStops = false;
    };

    // `name` is what assistive technology announces for the whole picker.
    SegmentedPicker(const QString& name, const QStringList& titles, QWidget* parent = nullptr);
    SegmentedPicker(const QString& name, const QStringList& titles, const Style& style,
                    QWidget* parent = nullptr);

    std::function<void(int index)> onChoose;

    // The chosen index, or -1 for none.
    int selected() const;
    void setSelected(int index);
    // Shows none chosen.
    void clearSelection();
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

    Style m_style;
    QButtonGroup* m_group;
    std::vector<QAbstractButton*> m_segments;
};

} // namespace kestrune
