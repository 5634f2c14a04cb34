#pragma once

#include <QObject>

class QWebEngineView;

namespace kestrune {

// Keeps a web view's page at its natural size. The engine zooms a page on Ctrl with the wheel and
// on a pinch; the machine page fills its view whatever its zoom, so a zoom only makes it draw more
// pixels for as long as it lasts. The lock takes those gestures from the view before the engine
// sees them, leaving the keys and every other wheel to the window, and puts the factor back to 1
// should anything else change it. Lives as a child of the view. Main thread only.
class PageZoomLock final : public QObject {
    Q_OBJECT

public:
    explicit PageZoomLock(QWebEngineView* view);

    // Whether the engine would take this event for a zoom of the page.
    static bool zooms(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* child);
    void restore();

    QWebEngineView* m_view;
};

} // namespace kestrune
