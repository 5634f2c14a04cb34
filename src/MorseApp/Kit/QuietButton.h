#pragma once

#include <QPushButton>
#include <QVariantAnimation>

namespace kestrune {

// The low-key text button of the panels: a label on a capsule that darkens faintly under the
// pointer and a little more while pressed; the whole button fades while pressed. A disabled one
// shows no hover and a paler label. It never takes keyboard focus, so that the keys that work
// the instrument (Space among them) cannot press it. Main thread only.
class QuietButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr int fontSize = 13; // points, medium
    static constexpr int paddingX = 10;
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    qreal m_hover = 0;
    QVariantAnimation m_hoverAnimation;
};

} // namespace kestrune
