#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QMouseEvent;

namespace kestrune {

// A piece of content that runs an action on a single click. While enabled it is one
// accessibility element, a button (selected when `isSelected()`), whose press action runs the
// action too; its own parts are not announced. While disabled it looks the same, ignores clicks
// and is announced as plain content. Views derive from it and draw themselves. A view made a Tab
// stop takes the focus from Tab only (a click leaves Space to the instrument); while it has the
// focus, Space (on its release, as a button) and Return run the action, and the view draws its
// focus ring. Main thread only.
class TapTarget : public QWidget {
    Q_OBJECT

public:
    explicit TapTarget(QWidget* parent = nullptr);

    // All three at once, as a view is described.
    void setTapTarget(bool enabled, bool selected, std::function<void()> action);
    void setTapEnabled(bool enabled);
    void setSelected(bool selected);
    void setAction(std::function<void()> action);

    // Tab reaches it (`Qt::TabFocus`), or not.
    void setTabStop(bool tabStop);

    bool isTapEnabled() const { return m_enabled; }
    bool isSelected() const { return m_selected; }

    // Runs the action as a click does: only while enabled. True when an action ran.
    bool tap();

protected:
    // Whether a point in this widget's coordinates lies on the target: the whole rectangle
    // unless a view says otherwise. A press elsewhere goes on to the parent.
    virtual bool hitsTarget(QPointF point) const;

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_enabled = true;
    bool m_selected = false;
    bool m_pressed = false;      // a press on the target waits for its release
    bool m_spacePressed = false; // so does Space
    std::function<void()> m_action;
};

} // namespace kestrune
