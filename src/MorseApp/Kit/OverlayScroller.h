#pragma once

#include <QScrollBar>
#include <QTimer>

class QAbstractScrollArea;

namespace kestrune {

// A slim scroller laid along the right edge of a scroll area in place of the area's own bar,
// over the view or in room the area keeps free right of it (`room`): it shows only while the
// content is longer than the view and the user scrolls it, points at the area or drags the handle,
// and hides itself a moment after. Nothing runs at rest. Main thread only.
class OverlayScroller final : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int thickness = 7;
    static constexpr int inset = 2;
    static constexpr int restMs = 1200;
    // What an area keeps free right of its view so that the scroller covers none of it.
    static constexpr int room = thickness + 2 * inset;

    explicit OverlayScroller(QAbstractScrollArea& area);

    // The content is longer than the view.
    bool scrolls() const { return maximum() > minimum(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();
    void wake();
    void rest();

    QAbstractScrollArea& m_area;
    QScrollBar* m_source;
    QTimer m_rest;
};

} // namespace kestrune
