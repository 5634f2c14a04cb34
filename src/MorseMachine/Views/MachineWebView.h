#pragma once

#include "MorseMachine/MachineEvent.h"

#include <QPointF>
#include <QPointer>
#include <QWebEngineView>
#include <QWindow>

#include <optional>

namespace kestrune {

class X11WindowCover;

// The web view that shows the machine page. It knows where the page drew the key, so that a
// click on the key of an inactive window keys at once while a click elsewhere only activates the
// window. It tells the page it is hidden while its window is unmapped, minimised or wholly
// covered by other windows, which the engine does not notice by itself, so that a page nobody
// sees draws nothing. It takes the page's zoom gestures (PageZoomLock). Main thread only.
class MachineWebView final : public QWebEngineView {
    Q_OBJECT

public:
    explicit MachineWebView(QWidget* parent = nullptr);

    const std::optional<MachineEvent::Rect>& keyArea() const { return m_keyArea; }
    void setKeyArea(const MachineEvent::Rect& area) { m_keyArea = area; }

    // Whether a click that activates the window also reaches the page: only inside the key
    // area, given in the view's own coordinates. No position or no key area means no.
    bool acceptsFirstMouse(std::optional<QPointF> at) const;

    // Whether the page is shown: the view is visible and its window exposed, neither minimised
    // nor wholly covered.
    bool isPageShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Watches the window the view is in now and its native window, made or made again, and
    // sets the page's visibility from them.
    void followWindow();
    void updatePageVisibility();

    std::optional<MachineEvent::Rect> m_keyArea;
    QPointer<QWidget> m_topLevel;
    QPointer<QWindow> m_window;
    X11WindowCover* m_cover = nullptr;
    // What the page was last set to from the window.
    bool m_pageShown = false;
};

} // namespace kestrune
