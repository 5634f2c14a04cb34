#include "MorseApp/Kit/ClipboardText.h"

#include <QClipboard>
#include <QMimeData>

namespace kestrune::ClipboardText {

namespace {

// Blanks of any width and tabs; line breaks are text.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

bool copy(const QString& text, QClipboard* clipboard) {
    const QString kept = trimmed(text);
    if (kept.isEmpty() || clipboard == nullptr) {
        return false;
    }
    // Fresh mime data with plain text only: nothing of what was there before stays.
    auto* data = new QMimeData;
    data->setText(kept);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return true;
}

} // namespace kestrune::ClipboardText
