#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace kestrune {

// One text a widget draws itself: what it drew, what that stands for, where the drawn text lies
// at its natural size and the room it was given, both in the widget's own coordinates. A text
// cut short shows as `text` differing from `whole`, or as a `box` reaching out of `room`.
struct DrawnText {
    QRectF box;
    QString text;
    QFont font;
    QRectF room;
    QString whole;
    // Each character's advance at the font's size where the line was laid out other than its
    // font lays it out (digits in columns, TabularDigits); empty where the font's own layout
    // drew it.
    std::vector<double> advances;
    // The share of the font's size the line is drawn at (FittedLine); `box` is the drawn size.
    double scale = 1;

    // A text drawn whole in `room`, at its natural size at `box`.
    static DrawnText of(const QString& text, const QFont& font, const QRectF& box,
                        const QRectF& room);
    // A line drawn from `room`'s left edge with `alignment`'s vertical placement, or centred in
    // it with Qt::AlignHCenter, as QPainter::drawText(room, alignment, text) places it.
    static DrawnText placed(const QString& text, const QFont& font, const QRectF& room,
                            int alignment, const QString& whole = {});
    // A line whose box is `size`, placed in `room` by `alignment` as `placed` places one.
    static DrawnText sized(const QString& text, const QFont& font, QSizeF size, const QRectF& room,
                           int alignment, const QString& whole = {});

    bool cut() const;
    // Draws the line as placed: in its font at its scale from its box, its characters at their
    // recorded advances where it has them. The painter's pen is the colour.
    void paint(QPainter& painter) const;
    // The advance each character (UTF-16 unit) of `text` was drawn with.
    std::vector<double> drawnAdvances() const;
};

// A widget that draws texts itself says which, so that a walk over every place can tell a cut
// word from a whole one. Main thread only.
class DrawsText {
public:
    virtual ~DrawsText() = default;
    // The texts as the last paint drew them, or would draw them now.
    virtual std::vector<DrawnText> texts() const = 0;
};

// The advance of each character (UTF-16 unit) of `text` as `font` lays the line out, kerning
// included.
std::vector<double> characterAdvances(const QString& text, const QFont& font);

// The longest run of `text`'s first whole words that `fits` when ended with "…" (given the run and
// the "…"); empty when not even the first word does.
QString wholeWordsThatFit(const QString& text, const std::function<bool(const QString&)>& fits);

// `text` in `font` broken at words into the lines that `box` holds (at least one); when more
// would follow, the last line ends in "…" after its last whole word.
QStringList wrappedLines(const QString& text, const QFont& font, QSizeF box);

} // namespace kestrune
