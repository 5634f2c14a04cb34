#pragma once

#include "MorseCore/Clock.h"

#include <QWidget>

#include <optional>

class QClipboard;

namespace kestrune {

class InstrumentController;
class QuietButton;

// Clear, Copy Text and Copy Morse for the instrument's decoded text. A copy button reads
// "Copied" for a moment after its click; only one confirmation shows at a time. Follows the
// controller in place. Main thread only; the controller and the clipboard outlive it.
class TextActions final : public QWidget {
    Q_OBJECT

public:
    enum class Copied { text, morse };

    // How long a copy button reads "Copied", in seconds.
    static constexpr double confirmationTime = 1.4;
    static constexpr int spacing = 8; // points between the buttons

    // `schedule` ends the confirmations; in the application `liveScheduler(this)` of an owner.
    TextActions(InstrumentController& controller, QClipboard* clipboard, Scheduler schedule,
                QWidget* parent = nullptr);

    // Copies the decoded text or its dots and dashes, as a click on its button does.
    void copy(Copied kind);
    // Which copy button shows its confirmation.
    std::optional<Copied> copied() const { return m_copied; }

    QuietButton* clearButton() const { return m_clear; }
    QuietButton* copyTextButton() const { return m_copyText; }
    QuietButton* copyMorseButton() const { return m_copyMorse; }

private:
    void refresh();

    InstrumentController& m_controller;
    QClipboard* m_clipboard;
    Scheduler m_schedule;
    std::optional<Copied> m_copied;
    QuietButton* m_clear;
    QuietButton* m_copyText;
    QuietButton* m_copyMorse;
};

} // namespace kestrune
