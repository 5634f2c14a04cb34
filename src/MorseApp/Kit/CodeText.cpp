/*
 * Shows a Morse code as a fixed-size, plain-text label. The constructor goes through the same two
 * setters as later changes, so text, spoken name and font stay in step with the stored values.
 */
#include "MorseApp/Kit/CodeText.h"

#include "MorseWidgets/Theme.h"
#include "MorseCore/MorseString.h"

namespace kestrune {

CodeText::CodeText(MorseCode code, const QFont& font, qreal tracking, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Its ideal size both ways: a layout may neither squeeze nor stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryLabel());
    setPalette(colours);
    setCodeFont(font, tracking);
    setCode(std::move(code));
}

void CodeText::setCode(MorseCode code) {
    m_code = std::move(code);
    setText(MorseString::of(m_code));
    setAccessibleName(MorseString::spoken(m_code));
}

// Spaces only a copy of the font, so codeFont() hands back exactly what was passed in.
void CodeText::setCodeFont(const QFont& font, qreal tracking) {
    m_font = font;
    m_tracking = tracking;
    QFont tracked = font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    setFont(tracked);
}

} // namespace kestrune
