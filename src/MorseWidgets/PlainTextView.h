#pragma once

#include "MorseWidgets/LinedTextView.h"

#include <QString>

#include <optional>

class QMimeData;

namespace kestrune {

// The editable plain-text view every text field of ours derives from (Write's message, the
// Transcribe fields), of whole lines `lineSpacing` apart. It inserts from the clipboard, the X
// selection or a drop only what it can read: Qt 6.4.2's own insert crashes on data that offers no
// format at all, which is what the X clipboard gives once its owner has quit or when nothing was
// copied. Every road to an insert (Ctrl+V, Edit ▸ Paste, a middle click, a drop) meets in
// insertFromMimeData, so the one guard there covers them all.
//
// An insert takes at most what leaves the field `maxLength` long: past that a field's text can
// no longer be worked with (its Morse, its tape, its layout), so the rest of a larger paste is
// left out, at a character's end, and `clipped` tells what was left out. What the field held
// stays. Main thread only.
class PlainTextView : public LinedTextView {
    Q_OBJECT

public:
    // UTF-16 units: a message of hours at 20 WPM, whose Morse, tape and layout still take
    // milliseconds.
    static constexpr qsizetype maxLength = 50'000;

    explicit PlainTextView(qreal lineSpacing, QWidget* parent = nullptr);
    ~PlainTextView() override;

    // "Pasted the first 1,000 of 5,000 characters: a field holds at most 50,000."; with nothing
    // kept, "The message is full: nothing was pasted." for the `field` "message".
    static QString clippedNotice(qsizetype kept, qsizetype offered, const QString& field);

signals:
    // An insert took only `kept` of the `offered` UTF-16 units; told on the turn after it.
    void clipped(qsizetype kept, qsizetype offered);

protected:
    // Inserts nothing for no data or data without a format the view reads, and no more than
    // fits.
    void insertFromMimeData(const QMimeData* source) override;

    // The text of `source` that fits, none for data the view cannot read; a shortened one is
    // told (`clipped`) on the next turn.
    std::optional<QString> insertableText(const QMimeData* source);
};

} // namespace kestrune
