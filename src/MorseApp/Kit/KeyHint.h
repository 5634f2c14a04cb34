#pragma once

#include "MorseCore/KeyBinding.h"
#include "MorseCore/KeyingMode.h"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace kestrune {

class Keycap;

// A short line telling which keys work the instrument: "Hold [Space] or press the knob" for the
// straight key, "[Left Alt] dit  [Right Alt] dah" for paddles. It keeps its natural size and is
// one accessibility element whose name joins its parts. Updates in place. Main thread only.
class KeyHint final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 7;     // points between items
    static constexpr int ditTrailing = 8; // extra points after "dit"

    explicit KeyHint(QWidget* parent = nullptr);
    KeyHint(const KeyingMode& mode, const KeyBinding& binding, QWidget* parent = nullptr);

    void setModel(const KeyingMode& mode, const KeyBinding& binding);
    const KeyingMode& mode() const { return m_mode; }
    const KeyBinding& binding() const { return m_binding; }

    // What the row shows, in reading order: its texts and the names on its caps.
    QStringList parts() const;
    // The parts joined by blanks: what a screen reader hears.
    QString accessibleText() const;

private:
    void apply();

    KeyingMode m_mode;
    KeyBinding m_binding;
    // Both forms are built once; the mode decides which items show.
    QLabel* m_hold;
    Keycap* m_straight;
    QLabel* m_knob;
    Keycap* m_dit;
    QLabel* m_ditText;
    Keycap* m_dah;
    QLabel* m_dahText;
};

} // namespace kestrune
