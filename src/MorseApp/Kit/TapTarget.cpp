#include "MorseApp/Kit/TapTarget.h"

#include "MorseWidgets/Accessibility.h"
#include "MorseWidgets/KeyedControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace kestrune {

namespace {

class TapTargetAccessible final : public QAccessibleWidget {
public:
    explicit TapTargetAccessible(TapTarget* target)
        : QAccessibleWidget(target, QAccessible::Client) {}

    QAccessible::Role role() const override {
        return target()->isTapEnabled() ? QAccessible::Button : QAccessibleWidget::role();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (target()->isTapEnabled() && target()->isSelected()) {
            state.selected = true;
        }
        return state;
    }

    // A button is one element: whatever the content is made of stays out of the tree.
    int childCount() const override {
        return target()->isTapEnabled() ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        return target()->isTapEnabled() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return target()->isTapEnabled() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        if (!target()->isTapEnabled()) {
            return QAccessibleWidget::actionNames();
        }
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && target()->isTapEnabled()) {
            target()->tap();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    TapTarget* target() const { return static_cast<TapTarget*>(widget()); }
};

void announceSelection(TapTarget* target) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(target, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

TapTarget::TapTarget(QWidget* parent)
    : QWidget(parent) {
    // Asked for each class up a view's chain, so every view derived from this one gets it.
    Accessibility::provide(TapTarget::staticMetaObject, [](QWidget* target) {
        return static_cast<QAccessibleInterface*>(
            new TapTargetAccessible(static_cast<TapTarget*>(target)));
    });
}

void TapTarget::setTapTarget(bool enabled, bool selected, std::function<void()> action) {
    setTapEnabled(enabled);
    setSelected(selected);
    setAction(std::move(action));
}

void TapTarget::setTapEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    m_pressed = false;
    if (QAccessible::isActive()) {
        // The element changes its role; let assistive tools read it afresh.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TapTarget::setSelected(bool selected) {
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    update();
    announceSelection(this);
}

void TapTarget::setAction(std::function<void()> action) {
    m_action = std::move(action);
}

bool TapTarget::tap() {
    if (!m_enabled || !m_action) {
        return false;
    }
    // A copy: the action may replace this target's action while it runs.
    const std::function<void()> action = m_action;
    action();
    return true;
}

void TapTarget::setTabStop(bool tabStop) {
    setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
    KeyedControl::mark(*this, tabStop ? KeyedControl::Kind::control : KeyedControl::Kind::none);
}

namespace {

// The keys that run the action, without modifiers (Enter is the keypad's Return).
bool activates(const QKeyEvent& event) {
    const int key = event.key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool TapTarget::event(QEvent* event) {
    // A window's Return shortcut would take the key from the focused target.
    if (event->type() == QEvent::ShortcutOverride &&
        activates(static_cast<const QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TapTarget::keyPressEvent(QKeyEvent* event) {
    if (!activates(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Space) {
        // A button clicks when Space comes up; a held Space repeats nothing.
        m_spacePressed = m_spacePressed || !event->isAutoRepeat();
        return;
    }
    if (!event->isAutoRepeat()) {
        tap();
    }
}

void TapTarget::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (std::exchange(m_spacePressed, false)) {
        tap();
    }
}

void TapTarget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TapTarget::focusOutEvent(QFocusEvent* event) {
    m_spacePressed = false;
    QWidget::focusOutEvent(event);
    update();
}

bool TapTarget::hitsTarget(QPointF point) const {
    return QRectF(rect()).contains(point);
}

void TapTarget::mousePressEvent(QMouseEvent* event) {
    if (m_enabled && event->button() == Qt::LeftButton && hitsTarget(event->position())) {
        m_pressed = true;
        event->accept();
        return;
    }
    event->ignore();
}

void TapTarget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    event->accept();
    // Dragged off the target before letting go: no click, as with any button.
    if (hitsTarget(event->position())) {
        tap();
    }
}

} // namespace kestrune
