/*
 * Shows which keys to press, in one of two forms: a single straight key, or a dit and a dah
 * paddle. The widgets of both forms are made once, and apply() relabels the caps and shows only
 * the set that suits the mode. parts() reads the texts back from those widgets, and the accessible
 * name is these parts joined into one sentence. The keying mode therefore decides both what is
 * seen and what is read out.
 */
#include "MorseApp/Kit/KeyHint.h"

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseWidgets/Accessibility.h"
#include "MorseWidgets/Keycap.h"
#include "MorseWidgets/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>

#include <initializer_list>

namespace kestrune {

namespace {

// The row is read as one sentence; its texts and caps are not separate elements.
class KeyHintAccessible final : public QAccessibleWidget {
public:
    explicit KeyHintAccessible(KeyHint* hint)
        : QAccessibleWidget(hint, QAccessible::StaticText) {}

    // The name is built at each request, so it follows the model with nothing stored here. The
    // cast relies on the constructor, which takes only a KeyHint.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const KeyHint*>(widget())->accessibleText();
        }
        return QAccessibleWidget::text(kind);
    }
    // These three overrides have to agree: a count of 0 goes with no child and no index.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

QLabel* hintText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TypeScale::body());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    label->setPalette(palette);
    // Fixed, so that spare width goes to the stretch at the row's end and not into the gaps
    // between words and caps.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

KeyHint::KeyHint(QWidget* parent)
    : KeyHint(KeyingMode::makeStraight(), KeyBinding{}, parent) {}

KeyHint::KeyHint(const KeyingMode& mode, const KeyBinding& binding, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_binding(binding)
    , m_hold(hintText(QStringLiteral("Hold"), this))
    , m_straight(new Keycap({}, this))
    , m_knob(hintText(QStringLiteral("or press the knob"), this))
    , m_dit(new Keycap({}, this))
    , m_ditText(hintText(QStringLiteral("dit"), this))
    , m_dah(new Keycap({}, this))
    , m_dahText(hintText(QStringLiteral("dah"), this)) {
    // The factory casts without a check, so it depends on being registered under KeyHint's own
    // meta-object.
    Accessibility::provide(KeyHint::staticMetaObject, [](QWidget* hint) {
        return static_cast<QAccessibleInterface*>(
            new KeyHintAccessible(static_cast<KeyHint*>(hint)));
    });

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The extra gap parts the dit pair from the dah pair. As a margin of the label it disappears
    // with the label in the straight form.
    m_ditText->setContentsMargins(0, 0, ditTrailing, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The caps' shadow room already stands on the side of each gap that touches a cap.
    row->setSpacing(spacing - Keycap::shadowRoomX);
    for (QWidget* item : std::initializer_list<QWidget*>{m_hold, m_straight, m_knob, m_dit,
                                                         m_ditText, m_dah, m_dahText}) {
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    row->addStretch(); // room beyond its own size stays at the end
    apply();
}

void KeyHint::setModel(const KeyingMode& mode, const KeyBinding& binding) {
    // Only the form matters here: with the same binding, a change from one paddle mode to another
    // returns early and m_mode keeps the old one. Code in this class may therefore rely on m_mode
    // for isPaddles() and nothing finer.
    const bool sameForm = mode.isPaddles() == m_mode.isPaddles();
    if (sameForm && binding == m_binding) {
        return;
    }
    m_mode = mode;
    m_binding = binding;
    apply();
}

void KeyHint::apply() {
    const bool paddles = m_mode.isPaddles();
    // All three caps are labelled whatever the form, so the hidden ones are never out of date.
    m_straight->setLabel(KeyNames::name(m_binding.straightKey));
    m_dit->setLabel(KeyNames::name(m_binding.ditKey));
    m_dah->setLabel(KeyNames::name(m_binding.dahKey));
    // The layout gives hidden widgets no room, so the row shrinks to the form shown.
    for (QWidget* item : std::initializer_list<QWidget*>{m_hold, m_straight, m_knob}) {
        item->setVisible(!paddles);
    }
    for (QWidget* item : std::initializer_list<QWidget*>{m_dit, m_ditText, m_dah, m_dahText}) {
        item->setVisible(paddles);
    }
    // Sent last, so that a screen reader asking for the name in response gets the new labels.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QStringList KeyHint::parts() const {
    // Decided by the mode and not by isVisible(), which is false for every part while the window
    // is hidden. Caps labelled A and B read "A dit B dah"; a straight key labelled K reads "Hold K
    // or press the knob".
    if (m_mode.isPaddles()) {
        return {m_dit->label(), m_ditText->text(), m_dah->label(), m_dahText->text()};
    }
    return {m_hold->text(), m_straight->label(), m_knob->text()};
}

QString KeyHint::accessibleText() const {
    return parts().join(u' ');
}

} // namespace kestrune
