/*
 * Hides widgets from screen readers through one dynamic property that the rest of the code here
 * shares. A widget without the property is left to other accessibility factories, while true and
 * false both get the interface below. That interface reads the property at each query, so a later
 * change shows without building a new interface.
 */
#include "MorseApp/Kit/Unspoken.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace kestrune {

namespace {

constexpr const char* spokenProperty = "kestruneSpoken";

bool isSpoken(const QWidget& widget) {
    return widget.property(spokenProperty).toBool();
}

// A label reads as text, anything else as a picture; neither says a word while unspoken.
class UnspokenAccessible final : public QAccessibleWidget {
public:
    explicit UnspokenAccessible(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QLabel*>(widget) != nullptr
                                        ? QAccessible::StaticText
                                        : QAccessible::Graphic) {}

    QString text(QAccessible::Text kind) const override {
        if (!isSpoken(*widget())) {
            return {};
        }
        // The name comes straight from the widget, so an empty one stays empty and a label's text
        // doesn't stand in for it.
        return kind == QAccessible::Name ? widget()->accessibleName()
                                         : QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!isSpoken(*widget())) {
            state.invisible = true;
            state.focusable = false;
        }
        return state;
    }
    // Children stay out of the tree even while the widget is spoken.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QAccessibleInterface* unspokenInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Tests that the property exists, not its value: a widget set to false needs this interface
    // most.
    if (widget == nullptr || !widget->property(spokenProperty).isValid()) {
        return nullptr;
    }
    return new UnspokenAccessible(widget);
}

} // namespace

void setSpoken(QWidget& widget, bool spoken) {
    // A static local is initialised once, so the factory is installed a single time however many
    // widgets call this.
    static const bool installed = [] {
        QAccessible::installFactory(&unspokenInterface);
        return true;
    }();
    (void)installed;
    // The old value is read before it is overwritten. On a first call it is invalid and no event
    // goes out; afterwards only a real flip is announced.
    const QVariant was = widget.property(spokenProperty);
    widget.setProperty(spokenProperty, spoken);
    if (was.isValid() && was.toBool() != spoken && QAccessible::isActive()) {
        QAccessible::State changed;
        // In this event the bit says which state changed, not its new value, so it is set for both
        // directions.
        changed.invisible = true;
        QAccessibleStateChangeEvent event(&widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace kestrune
