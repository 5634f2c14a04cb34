#pragma once

#include <QString>

class QClipboard;

namespace kestrune {

// The one way the application puts plain text on a clipboard. Main thread only.
namespace ClipboardText {

// The text without spaces and tabs at either end; line breaks stay.
QString trimmed(const QString& text);

// Replaces the clipboard's contents with the trimmed text, as plain text. When nothing is left
// the clipboard is left as it was and the answer is false.
bool copy(const QString& text, QClipboard* clipboard);

} // namespace ClipboardText

} // namespace kestrune
