#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QFont>
#include <QLabel>

namespace kestrune {

// A character's code as dots and dashes (· for dit, – for dah) in a given font with extra space
// between the characters, in the secondary label colour. It always takes the size of its text:
// never wrapped, never cut short. Screen readers hear it as words ("dit dah"). Set the code,
// not the label's text. Main thread only.
class CodeText : public QLabel {
    Q_OBJECT

public:
    // `tracking`: extra points after each character.
    CodeText(MorseCode code, const QFont& font, qreal tracking, QWidget* parent = nullptr);

    const MorseCode& code() const { return m_code; }
    void setCode(MorseCode code);

    qreal tracking() const { return m_tracking; }
    // The font before the tracking is added to it.
    const QFont& codeFont() const { return m_font; }
    void setCodeFont(const QFont& font, qreal tracking);

private:
    MorseCode m_code;
    QFont m_font;
    qreal m_tracking = 0;
};

} // namespace kestrune
