#pragma once

#include "MorseApp/Instrument/Views/KeyRecorder.h"

#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <functional>

namespace kestrune {

// The button that shows the key bound to one role (the straight key or a paddle) and starts or
// ends its capture through the shared key recorder: "Press a key" while capturing, else the
// key's name. The key input stores the captured key in the settings, not this button; it shows
// the new key once its owner passes the code back. Main thread only; the recorder outlives it.
class RecorderButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr int minimumTitleWidth = 112; // points

    // The name of a key code as the key input names keys.
    using KeyNamer = std::function<QString(std::uint16_t keyCode)>;

    struct Look {
        QString title;
        QString help;
        bool dimmed = false; // the title in the secondary colour
        friend bool operator==(const Look&, const Look&) = default;
    };

    // Without a namer, keys are named by the current keyboard layout.
    RecorderButton(KeyRecorder& recorder, KeyRecorder::Role role, std::uint16_t keyCode,
                   KeyNamer names = {}, QWidget* parent = nullptr);

    KeyRecorder::Role role() const { return m_role; }
    std::uint16_t keyCode() const { return m_keyCode; }
    void setKeyCode(std::uint16_t keyCode);
    // The name shown when not capturing; looked up again only when the code changes.
    const QString& keyName() const { return m_keyName; }
    // Whether the recorder is capturing for this button's role.
    bool capturing() const;

    // Title, help and colour while capturing or showing the key's name.
    static Look look(bool capturing, const QString& keyName);

private:
    void pressed();
    void refresh();

    QPointer<KeyRecorder> m_recorder;
    KeyRecorder::Role m_role;
    KeyNamer m_names;
    std::uint16_t m_keyCode;
    QString m_keyName;
};

} // namespace kestrune
