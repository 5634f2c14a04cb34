#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace kestrune {

// The editable plain-text view every text field of ours derives from (Write's message, the
// Transcribe fields). It inserts from the clipboard, the X selection or a drop only what it can
// read: Qt 6.4.2's own insert crashes on data that offers no format at all, which is what the X
// clipboard gives once its owner has quit or when nothing was copied. Every road to an insert
// (Ctrl+V, Edit ▸ Paste, a middle click, a drop) meets in insertFromMimeData, so the one guard
// there covers them all. Main thread only.
class PlainTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainTextView(QWidget* parent = nullptr);
    ~PlainTextView() override;

protected:
    // Inserts nothing for no data or data without a format the view reads.
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace kestrune
