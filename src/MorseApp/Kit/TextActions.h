#pragma once

#include "MorseCore/Clock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QClipboard;

namespace kestrune {

class QuietButton;

// Clear, Copy Text and Copy Morse for the instrument's decoded text. A copy button reads
// "Copied" for a moment after its click; only one confirmation shows at a time. Shows what its
// owner tells it (show()) in place, and runs its owner's actions. Main thread only; the
// clipboard outlives it.
class TextActions final : public QWidget {
    Q_OBJECT

public:
    enum class Copied { text, morse };

    // How long a copy button reads "Copied", in seconds.
    static constexpr double confirmationTime = 1.4;
    static constexpr int spacing = 8; // points between the buttons

    // What the buttons offer: whether there is text to copy, and anything to clear.
    struct Shown {
        bool hasText = false;
        bool canClear = false;
        bool operator==(const Shown&) const = default;
    };

    // `schedule` ends the confirmations; in the application `liveScheduler(this)` of an owner.
    TextActions(QClipboard* clipboard, Scheduler schedule, QWidget* parent = nullptr);

    // Clear was clicked.
    std::function<void()> onClear;
    // The string a copy button copies: the decoded text or its dots and dashes.
    std::function<QString(Copied kind)> copyable;

    void show(const Shown& shown);

    // Copies the decoded text or its dots and dashes, as a click on its button does.
    void copy(Copied kind);
    // Which copy button shows its confirmation.
    std::optional<Copied> copied() const { return m_copied; }

    QuietButton* clearButton() const { return m_clear; }
    QuietButton* copyTextButton() const { return m_copyText; }
    QuietButton* copyMorseButton() const { return m_copyMorse; }

private:
    void refresh();

    Shown m_shown;
    QClipboard* m_clipboard;
    Scheduler m_schedule;
    std::optional<Copied> m_copied;
    QuietButton* m_clear;
    QuietButton* m_copyText;
    QuietButton* m_copyMorse;
};

} // namespace kestrune
