#pragma once

#include <QString>
#include <QStringView>

namespace kestrune {

// What the place in front offers to Copy Text, Copy Morse and Clear. Main thread only.
class PlaceText {
public:
    virtual ~PlaceText() = default;

    virtual QString copyableText() const = 0;
    virtual QString copyableMorse() const = 0;
    virtual bool canClear() const = 0;
    virtual void clear() = 0;

    // Whether Copy Text and Copy Morse have anything to copy, asked each time a menu opens. A
    // place whose text is long answers without building what it would copy.
    virtual bool offersText() const { return hasText(copyableText()); }
    virtual bool offersMorse() const { return hasMarks(copyableMorse()); }

    // Something is left once blanks and line breaks are trimmed from both ends.
    static bool hasText(QStringView text) {
        for (const QChar c : text) {
            if (!c.isSpace()) {
                return true;
            }
        }
        return false;
    }
    // At least one dot or dash.
    static bool hasMarks(QStringView morse) { return morse.contains(u'.') || morse.contains(u'-'); }
};

} // namespace kestrune
