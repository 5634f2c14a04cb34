/*
 * Shows a Morse code as one line of plain text, a middle dot for a dit and an en dash for a dah.
 * setCode() writes the visible text and the spoken name from the same code, so the two stay in
 * step.
 */
#include "MorseApp/CodeText.h"

#include "MorseApp/Theme.h"

#include <QStringList>

namespace kestrune {

namespace {

QString displayed(const MorseCode& code) {
    QString text;
    text.reserve(static_cast<qsizetype>(code.size()));
    for (MorseSymbol symbol : code) {
        text += symbol == MorseSymbol::dit ? QChar(0x00B7) : QChar(0x2013);
    }
    return text;
}

// A dit and a dah give "dit dah"; an empty code gives an empty string.
QString spoken(const MorseCode& code) {
    QStringList words;
    words.reserve(static_cast<qsizetype>(code.size()));
    for (MorseSymbol symbol : code) {
        words << (symbol == MorseSymbol::dit ? QStringLiteral("dit") : QStringLiteral("dah"));
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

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
    setText(displayed(m_code));
    setAccessibleName(spoken(m_code));
}

void CodeText::setCodeFont(const QFont& font, qreal tracking) {
    m_font = font;
    m_tracking = tracking;
    // The tracking goes on a copy, in pixels added between the letters, so m_font keeps the font
    // as it was given.
    QFont tracked = font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    setFont(tracked);
}

} // namespace kestrune
