#include "MorseWidgets/Accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace kestrune {

namespace {

constexpr const char* hiddenProperty = "kestrune.accessibleHidden";
constexpr const char* roleProperty = "kestrune.accessibleRole";

class MarkedAccessible final : public QAccessibleWidget {
public:
    // A label keeps the role of text; what else is marked is drawn.
    explicit MarkedAccessible(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QLabel*>(widget) != nullptr
                                        ? QAccessible::StaticText
                                        : QAccessible::Client) {}

    QAccessible::Role role() const override {
        const int role = widget()->property(roleProperty).toInt();
        return role >= 0 && widget()->property(roleProperty).isValid() ? QAccessible::Role(role)
                                                                       : QAccessibleWidget::role();
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (hidden()) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        return hidden() ? QString() : QAccessibleWidget::text(kind);
    }
    int childCount() const override { return hidden() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return hidden() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return hidden() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool hidden() const { return widget()->property(hiddenProperty).toBool(); }
};

// Asked for every class up an object's chain; answers for the marked widgets only, whatever
// their class, at the first class asked.
QAccessibleInterface* markedInterface(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType() ||
        (!object->property(hiddenProperty).isValid() &&
         !object->property(roleProperty).isValid())) {
        return nullptr;
    }
    return new MarkedAccessible(static_cast<QWidget*>(object));
}

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(&markedInterface);
        return true;
    }();
    (void)installed;
}

// An interface Qt made before the widget was marked (a name set earlier makes one) is dropped,
// so that the next ask makes the marked one.
void renew(QWidget* widget) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made != nullptr && dynamic_cast<MarkedAccessible*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace

namespace Accessibility {

void hide(QWidget* widget) {
    setHidden(widget, true);
    widget->setAccessibleName({});
}

void setHidden(QWidget* widget, bool hidden) {
    install();
    const QVariant was = widget->property(hiddenProperty);
    widget->setProperty(hiddenProperty, hidden);
    if (!was.isValid()) {
        renew(widget);
    } else if (was.toBool() != hidden && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void setRole(QWidget* widget, std::optional<QAccessible::Role> role) {
    install();
    // Marked even without a role (-1): the interface Qt keeps for the widget reads it at each ask.
    widget->setProperty(roleProperty, role ? int(*role) : -1);
    renew(widget);
}

} // namespace Accessibility

} // namespace kestrune
