#pragma once

#include <QObject>

class QEvent;
class QWebEngineView;

namespace kestrune {

// Keeps a web view's page at its natural size. The engine zooms a page on Ctrl with the wheel and
// on a pinch; the machine page fills its view whatever its zoom, so a zoom only makes it draw more
// pixels for as long as it lasts. The lock takes those gestures from the child the engine draws
// the page into (made when the page is set and again after a content process ends) before the
// engine sees them, leaving the keys and every other wheel to the window; and it sets the factor
// back to 1 after each load, where the engine may bring back a zoom it kept for the page's origin
// (the engine tells of no other change of the factor). Lives as a child of the view. Main thread
// only.
class PageZoomLock final : public QObject {
    Q_OBJECT

public:
    explicit PageZoomLock(QWebEngineView* view);

    // Whether the engine would take this event for a zoom of the page.
    static bool zooms(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();

    QWebEngineView* m_view;
};

} // namespace kestrune
