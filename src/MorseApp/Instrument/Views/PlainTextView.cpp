/*
 * Checks data before Qt's own insert gets to see it.
 */
#include "MorseApp/Instrument/Views/PlainTextView.h"

#include <QMimeData>

namespace kestrune {

PlainTextView::PlainTextView(QWidget* parent)
    : QPlainTextEdit(parent) {}

PlainTextView::~PlainTextView() = default;

void PlainTextView::insertFromMimeData(const QMimeData* source) {
    // Null is tested first because the format check reads the data itself.
    if (source == nullptr || !canInsertFromMimeData(source)) {
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace kestrune
