#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

class QChildEvent;

namespace kestrune {

// A quiet rounded plate behind whatever is laid out on it: `Theme::plate()` fill, the content
// cut at the smoothed corners, and a hairline border over the content. It adds no padding and
// no size of its own: give it a layout (with the padding the content wants) and it takes the
// size of that. A radius of 0 is a plain rectangle.
//
// The content is cut by masking the plate's direct child widgets to the pixels that lie wholly
// inside the rounded shape, so the plate's own antialiased edge stays smooth at the corners.
// Those children should not set masks of their own. Main thread only.
class Plate : public QWidget {
    Q_OBJECT

public:
    explicit Plate(qreal cornerRadius = 0, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    // A negative or non-finite radius counts as 0.
    void setCornerRadius(qreal radius);

    // The rounded shape in the plate's coordinates.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reshape();
    void clipChild(QWidget* child);
    bool isContent(const QObject* child) const;

    qreal m_cornerRadius = 0;
    // The plate's pixels that the rounded shape covers completely.
    QRegion m_inside;
    QWidget* m_border = nullptr; // kept above the content, lets the mouse through
};

} // namespace kestrune
