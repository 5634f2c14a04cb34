#pragma once

#include "MorseWidgets/DrawnText.h"

#include <QString>
#include <QWidget>

namespace kestrune {

// One keyboard key drawn as a white cap with its name on it; it sizes itself to the name. The
// name is shown as given, never translated. Main thread only.
class Keycap final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    // Regular in hints and rows of keys; large where the key is the one thing to press (the
    // welcome's reveal), with a wider cap, a deeper shadow and a lip along its bottom edge.
    enum class Size { regular, large };

    // The regular cap.
    static constexpr int fontSize = 12; // points, semibold
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 3;
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal shadowOpacity = 0.12;
    static constexpr qreal shadowBlur = 1;
    static constexpr qreal shadowOffsetY = 1;
    static constexpr qreal borderOpacity = 0.14;
    static constexpr qreal borderWidth = 0.5;
    // A widget cannot draw outside itself, so the cap keeps room around it for its shadow; the
    // room is the same on opposite sides, which keeps the cap centred where it is laid out.
    static constexpr int shadowRoomX = 2;
    static constexpr int shadowRoomY = 3;

    explicit Keycap(QString label = {}, QWidget* parent = nullptr);
    Keycap(QString label, Size size, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return m_label; }

    // The cap itself, inside the room for its shadow.
    QRect capRect() const;
    QFont labelFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The label on the cap.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    // The label as it is drawn: centred on the cap.
    DrawnText labelText() const;

    QString m_label;
    Size m_size;
};

} // namespace kestrune
