/*
 * Shows a key's name on a button and turns clicks into requests to the shared recorder. The button
 * keeps no capturing flag: it compares the recorder's current role with its own whenever
 * recordingChanged arrives, so buttons on the same recorder stay in step. Title, tooltip,
 * accessible name and colour all come from look() through refresh().
 */
#include "MorseApp/Settings/RecorderButton.h"

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseWidgets/Theme.h"

#include <utility>

namespace kestrune {

RecorderButton::RecorderButton(KeyRecorder& recorder, KeyRecorder::Role role, std::uint16_t keyCode,
                               KeyNamer names, QWidget* parent)
    : QPushButton(parent)
    , m_recorder(&recorder)
    , m_role(role)
    , m_names(std::move(names))
    , m_keyCode(keyCode) {
    // The fallback must be in place before the first lookup below, because calling an empty
    // std::function throws.
    if (!m_names) {
        m_names = [](std::uint16_t code) { return KeyNames::name(code); };
    }
    // Naming a key asks the display server for the layout: once per code, not per refresh.
    m_keyName = m_names(m_keyCode);
    setFont(TypeScale::body());
    setMinimumWidth(minimumTitleWidth);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, &RecorderButton::pressed);
    connect(&recorder, &KeyRecorder::recordingChanged, this, &RecorderButton::refresh);
    refresh();
}

void RecorderButton::setKeyCode(std::uint16_t keyCode) {
    if (keyCode == m_keyCode) {
        return;
    }
    m_keyCode = keyCode;
    m_keyName = m_names(keyCode);
    refresh();
}

// False once the recorder is gone, since the QPointer is then null.
bool RecorderButton::capturing() const {
    return m_recorder && m_recorder->recording() == m_role;
}

RecorderButton::Look RecorderButton::look(bool capturing, const QString& keyName) {
    if (capturing) {
        return {QStringLiteral("Press a key"),
                QStringLiteral("Press the key to use, or Esc to cancel"), true};
    }
    return {keyName, QStringLiteral("Click, then press the key to use"), false};
}

void RecorderButton::pressed() {
    if (!m_recorder) {
        return;
    }
    // A second click while this button captures cancels the capture and leaves the key code as it
    // was. A click during another role's capture goes on to start() with this role.
    if (capturing()) {
        m_recorder->setRecording(std::nullopt);
        return;
    }
    // The instrument lets go of any held key before its keys are captured.
    m_recorder->start(m_role);
}

void RecorderButton::refresh() {
    const Look shown = look(capturing(), m_keyName);
    setText(shown.title);
    setToolTip(shown.help);
    setAccessibleName(shown.title);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, shown.dimmed ? Theme::secondaryLabel() : Theme::label());
    setPalette(colours);
}

} // namespace kestrune
