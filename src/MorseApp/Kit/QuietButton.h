#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QPushButton>
#include <QRectF>
#include <QVariantAnimation>

class QPainter;

namespace kestrune {

// The low-key text button of the panels: a label on a capsule that darkens faintly under the
// pointer and a little more while pressed; the whole button fades while pressed. A disabled one
// shows no hover and a paler label. Tab reaches it, and then it shows the focus ring; a click
// leaves the focus where it was, so that Space keys the instrument after a click as before.
// Main thread only.
class QuietButton : public QPushButton, public DrawsText {
    Q_OBJECT

public:
    static constexpr int fontSize = 13; // points, medium
    static constexpr int paddingX = 10;
    // Where a row is too narrow for every button at its size, the capsules give up padding
    // down to this before any title is cut.
    static constexpr int leastPaddingX = 4;
    static constexpr int paddingY = 5;
    // Black over the capsule: while hovered, and while hovered and pressed.
    static constexpr qreal hoverFill = 0.05;
    static constexpr qreal pressedFill = 0.09;
    static constexpr qreal pressedOpacity = 0.6;
    static constexpr int hoverMilliseconds = 120;

    explicit QuietButton(const QString& text = {}, QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // The hover as drawn now: 0 away, 1 over the button, in between while it animates.
    qreal hoverAmount() const { return m_hover; }
    // The capsule's black opacity as drawn now.
    qreal fillOpacity() const;

    // While working (a share is being made) a small spinner turns where the label was; the
    // label keeps its room, so the button does not change size. It turns only while working.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }
    // The spinner's angle as drawn now, in degrees.
    qreal spinnerAngle() const { return m_spin; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The title on the capsule; none while the spinner turns.
    std::vector<DrawnText> texts() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The capsule under the pointer and the focus ring, with the painter antialiased and faded
    // while pressed; what a subclass draws on it after this fades with it. Returns the button's
    // bounds.
    QRectF paintCapsule(QPainter& painter) const;
    // The spinner, centred, in the label's colour.
    void paintSpinner(QPainter& painter) const;

private:
    // The title as it is drawn on a capsule of `bounds`: centred.
    DrawnText titleText(const QRectF& bounds) const;
    void setHovering(bool hovering);

    bool m_hovering = false;
    qreal m_hover = 0;
    QVariantAnimation m_hoverAnimation;
    bool m_working = false;
    qreal m_spin = 0;
    QVariantAnimation m_spinAnimation;
};

} // namespace kestrune
