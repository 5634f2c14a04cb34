/*
 * Gives chosen widgets an accessible interface other than Qt's own. The public functions store
 * marks as dynamic properties on the widget, and a factory installed on first use answers Qt's
 * requests from them: a marked widget gets a marked interface, with text support for a QTextEdit,
 * and an unmarked one gets what the maker registered for its class builds. The marked interfaces
 * read the properties at each call, so a later change of a mark needs no new interface, only an
 * event where assistive tools should hear of it.
 */
#include "MorseWidgets/Accessibility.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace kestrune {

namespace {

// An unset property reads as an invalid QVariant, which tells a widget never marked from one
// marked with false or -1.
constexpr const char* hiddenProperty = "kestrune.accessibleHidden";
constexpr const char* roleProperty = "kestrune.accessibleRole";
constexpr const char* valueProperty = "kestrune.accessibleValue";
// Set on a field given a value once, with or without one now: its interface reads the value.
constexpr const char* valuedProperty = "kestrune.accessibleValued";

// Reads the hidden and role marks from its widget at each call. While hidden it reports itself
// invisible, without text or children, so a tool walking the tree finds nothing below it either.
class MarkedAccessible : public QAccessibleWidget {
public:
    // A label keeps the role of text; what else is marked is drawn.
    explicit MarkedAccessible(QWidget* widget)
        : MarkedAccessible(widget, qobject_cast<QLabel*>(widget) != nullptr
                                       ? QAccessible::StaticText
                                       : QAccessible::Client) {}

    QAccessible::Role role() const override {
        const int role = widget()->property(roleProperty).toInt();
        // The -1 that setRole stores for no role falls back to the role given at construction. An
        // unset property converts to 0, which would pass the range test, so validity is checked
        // too.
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

protected:
    // Lets the text field's interface fix its own role.
    MarkedAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    bool hidden() const { return widget()->property(hiddenProperty).toBool(); }
};

// A marked text field: its text and editing interfaces as Qt's own field gives them, with the
// value it is given in place of its text while it has one.
class MarkedTextAccessible final : public MarkedAccessible,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface {
public:
    explicit MarkedTextAccessible(QTextEdit* field)
        : MarkedAccessible(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // A hidden field hands out no interface, so its contents cannot be read or edited by way
        // of the text interfaces.
        if (hidden()) {
            return nullptr;
        }
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return MarkedAccessible::interface_cast(type);
    }
    QAccessible::State state() const override {
        // Starts from the base state, which keeps the invisible flag of a hidden field.
        QAccessible::State state = MarkedAccessible::state();
        state.multiLine = true;
        state.readOnly = field()->isReadOnly();
        state.editable = !state.readOnly;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value || hidden()) {
            return MarkedAccessible::text(kind);
        }
        const QVariant value = widget()->property(valueProperty);
        // An invalid value means none is given now, and the field's own text is the answer.
        return value.isValid() ? value.toString() : field()->toPlainText();
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = field()->textCursor();
        *start = *end = 0;
        // The field holds one selection at most, so index 0 is the only one; any other gives the
        // empty range 0, 0.
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return field()->textCursor().hasSelection() ? 1 : 0; }
    // Replaces the current selection, as there is no room for a second.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            // textCursor gives a copy, so a change shows only once the cursor is set back on the
            // field.
            QTextCursor cursor = field()->textCursor();
            cursor.clearSelection();
            field()->setTextCursor(cursor);
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) {
            return;
        }
        QTextCursor cursor = field()->textCursor();
        // The first call places the anchor and the second moves only the caret, so the caret ends
        // at `end`, even when that lies before `start`.
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        field()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return field()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(clamped(position));
        field()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        const QString all = field()->toPlainText();
        start = std::clamp(start, 0, int(all.size()));
        // A negative end means the end of the text, and an end before the start gives an empty
        // string. With "PARIS", (1, 3) gives "AR", (1, -1) gives "ARIS" and (4, 2) gives nothing.
        end = std::clamp(end < 0 ? int(all.size()) : end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override {
        // The document also counts its closing paragraph separator: "SOS" counts as 4 there and
        // gives 3 here, and an empty field gives 0.
        return std::max(0, field()->document()->characterCount() - 1);
    }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(field()->document());
        cursor.setPosition(clamped(offset));
        QRect rect = field()->cursorRect(cursor);
        const QString character = text(offset, offset + 1);
        // cursorRect gives the caret's narrow rectangle, so the width is replaced by the
        // character's advance. Past the last character there is none to measure, and a space
        // stands in.
        rect.setWidth(std::max(
            1, QFontMetrics(field()->currentFont())
                   .horizontalAdvance(character.isEmpty() ? QStringLiteral(" ") : character)));
        return QRect(field()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = field()->viewport()->mapFromGlobal(point);
        // cursorForPosition finds a position for points outside the text too, so a point outside
        // the viewport is turned away first.
        if (!field()->viewport()->rect().contains(local)) {
            return -1;
        }
        return field()->cursorForPosition(local).position();
    }
    void scrollToSubstring(int start, int end) override {
        QTextCursor from(field()->document());
        from.setPosition(clamped(start));
        QTextCursor to(field()->document());
        to.setPosition(clamped(end));
        const QRect shown = field()->viewport()->rect();
        // Both rectangles are in viewport coordinates, so the overshoot at an edge is the distance
        // to scroll. With a viewport bottom of 99 and a range ending at 129, the bar moves on by
        // 30; a range already in view moves nothing.
        const QRect wanted = field()->cursorRect(from).united(field()->cursorRect(to));
        QScrollBar* bar = field()->verticalScrollBar();
        if (wanted.top() < shown.top()) {
            bar->setValue(bar->value() + wanted.top() - shown.top());
        } else if (wanted.bottom() > shown.bottom()) {
            bar->setValue(bar->value() + wanted.bottom() - shown.bottom());
        }
    }
    QString attributes(int offset, int* start, int* end) const override {
        // One run: the field's text is plain, in one font.
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

    // QAccessibleEditableTextInterface: nothing changes a read-only field.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    // An empty range removes nothing, so the replacement is a plain insertion.
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (field()->isReadOnly()) {
            return;
        }
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        // Inserting over a selection replaces it, so this one path serves deletion, insertion and
        // replacement.
        cursor.insertText(text);
        field()->setTextCursor(cursor);
    }

private:
    // The cast holds because the constructor takes nothing but a QTextEdit.
    QTextEdit* field() const { return static_cast<QTextEdit*>(widget()); }
    // QTextCursor ignores a position outside the document, so offsets from outside are brought
    // into range first.
    int clamped(int position) const { return std::clamp(position, 0, characterCount()); }
};

// The makers `provide` was given, by class name.
QHash<QString, Accessibility::Maker>& makers() {
    // Made at first use, so callers do not depend on the order in which statics are constructed.
    static QHash<QString, Accessibility::Maker> registered;
    return registered;
}

// Asks whether a mark was ever set, not what it says: a widget shown again, or given the role -1,
// stays marked and keeps its marked interface.
bool marked(const QObject& object) {
    return object.property(hiddenProperty).isValid() || object.property(roleProperty).isValid() ||
           object.property(valuedProperty).isValid();
}

// Asked for every class up an object's chain, the most derived first: a marked widget is
// answered at the first class asked, whatever its class; another at the first of its classes a
// maker was given for.
QAccessibleInterface* ourInterface(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (marked(*object)) {
        // Checked for whichever mark is set, so a text field that is only given a role keeps its
        // text interfaces.
        if (auto* field = qobject_cast<QTextEdit*>(object)) {
            return new MarkedTextAccessible(field);
        }
        return new MarkedAccessible(widget);
    }
    const auto found = makers().constFind(className);
    // Null lets Qt go on to its other factories and then to the next class up the chain.
    return found != makers().constEnd() ? (*found)(widget) : nullptr;
}

void install() {
    // The initialiser of a static runs once, so each public function can call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&ourInterface);
        return true;
    }();
    (void)installed;
}

// An interface Qt made before the widget was marked (a name set earlier makes one) is dropped,
// so that the next ask makes the marked one.
void renew(QWidget* widget) {
    // The query makes an interface if there is none. Callers set their property and install the
    // factory beforehand, so one made here is already a marked one and stays.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made != nullptr && dynamic_cast<MarkedAccessible*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace

namespace Accessibility {

void provide(const QMetaObject& type, Maker make) {
    install();
    const QString name = QString::fromLatin1(type.className());
    // The first maker given for a class stays; later ones are ignored.
    if (!makers().contains(name)) {
        makers().insert(name, make);
    }
}

void hide(QWidget* widget) {
    setHidden(widget, true);
    // The name is cleared for good: a later setHidden with false does not bring it back.
    widget->setAccessibleName({});
}

void setHidden(QWidget* widget, bool hidden) {
    install();
    // Read before the property is overwritten, to tell a first mark, which may need a new
    // interface, from a change, which needs an event.
    const QVariant was = widget->property(hiddenProperty);
    widget->setProperty(hiddenProperty, hidden);
    if (!was.isValid()) {
        renew(widget);
    } else if (was.toBool() != hidden && QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event a set flag names what changed, not its new value, so this is
        // true for hiding and showing alike; listeners read the new state from the interface.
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

void setValue(QTextEdit* field, const std::optional<QString>& value) {
    install();
    const bool marked = field->property(valuedProperty).isValid();
    field->setProperty(valuedProperty, true);
    // An invalid QVariant removes the property, while the separate valued mark stays, so the field
    // keeps its marked interface without a value.
    field->setProperty(valueProperty, value ? QVariant(*value) : QVariant());
    if (!marked) {
        renew(field);
    }
    if (QAccessible::isActive()) {
        // Without a value the event carries the field's text, the same answer the interface gives
        // for its value.
        QAccessibleValueChangeEvent changed(field, value.value_or(field->toPlainText()));
        QAccessible::updateAccessibility(&changed);
    }
}

} // namespace Accessibility

} // namespace kestrune
