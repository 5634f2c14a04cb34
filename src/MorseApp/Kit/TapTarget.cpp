#include "MorseApp/Kit/TapTarget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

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

// Qt asks the factories for each class up an object's inheritance chain, so every view derived
// from TapTarget gets this interface.
QAccessibleInterface* tapTargetInterface(const QString& className, QObject* object) {
    if (object != nullptr && object->isWidgetType() &&
        className == QLatin1String(TapTarget::staticMetaObject.className())) {
        return new TapTargetAccessible(static_cast<TapTarget*>(object));
    }
    return nullptr;
}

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
    static const bool installed = [] {
        QAccessible::installFactory(&tapTargetInterface);
        return true;
    }();
    (void)installed;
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
