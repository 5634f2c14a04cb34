#include "MorseApp/Kit/TextActions.h"

#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Kit/QuietButton.h"

#include <QHBoxLayout>
#include <QPointer>

namespace kestrune {

TextActions::TextActions(QClipboard* clipboard, Scheduler schedule, QWidget* parent)
    : QWidget(parent)
    , m_clipboard(clipboard)
    , m_schedule(std::move(schedule))
    , m_clear(new QuietButton(QStringLiteral("Clear"), this))
    , m_copyText(new QuietButton(QStringLiteral("Copy Text"), this))
    , m_copyMorse(new QuietButton(QStringLiteral("Copy Morse"), this)) {
    m_clear->setToolTip(QStringLiteral("Clear the tape and the text (Ctrl+K)"));
    m_copyText->setToolTip(QStringLiteral("Copy the decoded text (Shift+Ctrl+C)"));
    m_copyMorse->setToolTip(QStringLiteral("Copy the text as dots and dashes"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(m_clear);
    row->addWidget(m_copyText);
    row->addWidget(m_copyMorse);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (onClear) {
            onClear();
        }
    });
    connect(m_copyText, &QPushButton::clicked, this, [this] { copy(Copied::text); });
    connect(m_copyMorse, &QPushButton::clicked, this, [this] { copy(Copied::morse); });
    refresh();
}

void TextActions::show(const Shown& shown) {
    if (shown != m_shown) {
        m_shown = shown;
        refresh();
    }
}

void TextActions::copy(Copied kind) {
    const QString string = copyable ? copyable(kind) : QString();
    // Nothing but blanks leaves the clipboard as it was: then there is nothing to confirm.
    if (!ClipboardText::copy(string, m_clipboard)) {
        return;
    }
    m_copied = kind;
    refresh();
    if (!m_schedule) {
        return;
    }
    // Every click's timer is kept: the one of an earlier click of the same kind ends a
    // confirmation a later click started, and one of the other kind leaves it alone.
    m_schedule(confirmationTime, [self = QPointer<TextActions>(this), kind] {
        if (self && self->m_copied == kind) {
            self->m_copied.reset();
            self->refresh();
        }
    });
}

void TextActions::refresh() {
    const bool hasText = m_shown.hasText;
    m_clear->setEnabled(m_shown.canClear);
    m_copyText->setEnabled(hasText);
    m_copyMorse->setEnabled(hasText);
    const QString copied = QStringLiteral("Copied");
    m_copyText->setText(m_copied == Copied::text ? copied : QStringLiteral("Copy Text"));
    m_copyMorse->setText(m_copied == Copied::morse ? copied : QStringLiteral("Copy Morse"));
}

} // namespace kestrune
