/*
 * Gives the Learn views one-line labels that fit their text to the width they get, and small
 * symbols painted in proportion to a box. A fitting label keeps its full text and full-size font
 * apart from what it shows, and works out the shown pair anew after a resize or a change of
 * either. The free setText and setFont check for such a label and hand it the full values. The
 * symbol painters save and restore the painter, so one leaves no pen or brush behind for the next.
 */
#include "MorseApp/Learn/LearnDrawing.h"

#include "MorseCore/Course.h"
#include "MorseCore/MorseTable.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>

#include <cmath>

namespace kestrune {

namespace LearnDrawing {

namespace {

// A one-line label whose font shrinks to fit, then elides.
class FittingLabel final : public QLabel {
public:
    FittingLabel(const QString& text, const QFont& font, qreal minimumScale, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
        , m_font(font)
        , m_minimumScale(minimumScale) {
        setFont(font);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(0);
        refit();
    }

    // A minimum width of 0 lets a layout squeeze the label below its text; refit then shrinks or
    // elides.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // Measures the full text in the full-size font, not what is shown: otherwise a shrunk label
    // would keep asking for its small width and not grow back. The 2 pixels leave room for
    // rounding.
    QSize sizeHint() const override {
        return {QFontMetrics(m_font).horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()};
    }

    // Compares with the stored font because font() may be a shrunk one. The refit is needed
    // besides updateGeometry, as a layout that leaves the size alone sends no resize event.
    void setFullFont(const QFont& font) {
        if (font == m_font) {
            return;
        }
        m_font = font;
        updateGeometry();
        refit();
    }

    void setFullText(const QString& text) {
        if (text == m_full) {
            return;
        }
        m_full = text;
        updateGeometry();
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    // Starts from the full font and text each time, so a label that gets wider recovers its size
    // and letters. Fonts must be sized in pixels: pixelSize() is -1 for one sized in points.
    void refit() {
        const int width = contentsRect().width();
        QFont font = m_font;
        // Measured unrounded, as eliding measures: a word a fraction of a pixel too wide
        // shrinks a size rather than losing its last letters.
        const auto wide = [this, width](const QFont& candidate) {
            return QFontMetricsF(candidate).horizontalAdvance(m_full) > width;
        };
        if (width > 0 && wide(m_font) && m_minimumScale < 1) {
            // A 20 px font whose text takes 200 pixels, with room for 150, gives scale 0.75 and a
            // first try at 15 px; with a minimum scale of 0.5 the loop below may go down to 10.
            const qreal natural = QFontMetricsF(m_font).horizontalAdvance(m_full);
            const qreal scale = std::max(m_minimumScale, qreal(width) / natural);
            font.setPixelSize(std::max(1, int(m_font.pixelSize() * scale)));
            // The letter spacing does not shrink with the size: a size or two less may still be
            // needed.
            const int least = std::max(1, int(std::ceil(m_font.pixelSize() * m_minimumScale)));
            while (font.pixelSize() > least && wide(font)) {
                font.setPixelSize(font.pixelSize() - 1);
            }
        }
        // Font and text are set only when they differ, since setting them asks for a new layout,
        // which may resize the label and come back here.
        if (font != QLabel::font()) {
            setFont(font);
        }
        const QString shown = width > 0 && wide(font)
                                  ? QFontMetrics(font).elidedText(m_full, Qt::ElideRight, width)
                                  : m_full;
        if (shown != text()) {
            setText(shown);
        }
        // The tooltip appears only while letters are cut off; the accessible name keeps the full
        // text for screen readers.
        setToolTip(shown != m_full ? m_full : QString());
        setAccessibleName(m_full);
    }

    QString m_full;
    QFont m_font;
    qreal m_minimumScale = 1;
};

} // namespace

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
              qreal minimumScale) {
    auto* label = new FittingLabel(text, font, minimumScale, parent);
    QPalette palette = label->palette();
    // QLabel paints plain text in the WindowText colour. The parent owns the label; without one
    // the caller does.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A fitting label has to take its text this way: text set through QLabel itself would be replaced
// by the stored full text at the next refit. The label must not be null.
void setText(QLabel* label, const QString& text) {
    if (auto* fitting = dynamic_cast<FittingLabel*>(label)) {
        fitting->setFullText(text);
    } else if (label->text() != text) {
        label->setText(text);
    }
}

void setFont(QLabel* label, const QFont& font) {
    if (auto* fitting = dynamic_cast<FittingLabel*>(label)) {
        fitting->setFullFont(font);
    } else if (label->font() != font) {
        label->setFont(font);
    }
}

void lockOpen(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width();
    const QRectF body(box.left(), box.top() + box.height() * 0.45, w * 0.7, box.height() * 0.55);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(body, w * 0.08, w * 0.08);
    QPainterPath shackle;
    // For a width of 100 the body ends at 70, while the shackle's arc runs from 46 to 86, so its
    // right leg hangs outside the body. That leg stops at 35% of the height, above the body's top
    // at 45%, which makes the lock look open.
    const qreal r = w * 0.2;
    const qreal cx = body.right() - w * 0.02;
    shackle.moveTo(body.right() - w * 0.22, body.top());
    shackle.lineTo(body.right() - w * 0.22, box.top() + r + w * 0.06);
    // Qt counts angles counter-clockwise, so 180 with a sweep of -180 goes from the left end over
    // the top to the right.
    shackle.arcTo(QRectF(cx - r - w * 0.02, box.top() + w * 0.06, 2 * r, 2 * r), 180, -180);
    shackle.lineTo(cx + r - w * 0.02, box.top() + box.height() * 0.35);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, w * 0.11, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(shackle);
    painter.restore();
}

// The pen width is the caller's and does not scale with the box. The brush is left as it is, so
// the painter should come without one, or drawPath fills the open path.
void checkmark(QPainter& painter, const QRectF& box, const QColor& color, qreal width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.1, box.top() + box.height() * 0.55);
    path.lineTo(box.left() + box.width() * 0.4, box.top() + box.height() * 0.85);
    path.lineTo(box.left() + box.width() * 0.9, box.top() + box.height() * 0.15);
    painter.drawPath(path);
    painter.restore();
}

// Filled without a pen, so no outline reaches past the box.
void play(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.15, box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.left() + box.width() * 0.15, box.bottom());
    path.closeSubpath();
    painter.drawPath(path);
    painter.restore();
}

// Every measure comes from the height: the outer wave ends 0.95 heights from the left and half its
// pen adds 0.05, so the box must be at least as wide as it is high.
void speaker(QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = box.height();
    QPainterPath cone;
    cone.moveTo(box.left(), box.top() + h * 0.35);
    cone.lineTo(box.left() + h * 0.25, box.top() + h * 0.35);
    cone.lineTo(box.left() + h * 0.55, box.top());
    cone.lineTo(box.left() + h * 0.55, box.bottom());
    cone.lineTo(box.left() + h * 0.25, box.top() + h * 0.65);
    cone.lineTo(box.left(), box.top() + h * 0.65);
    cone.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(cone);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, h * 0.1, Qt::SolidLine, Qt::RoundCap));
    for (int wave = 1; wave <= 2; ++wave) {
        const qreal r = h * 0.2 * wave;
        // drawArc takes sixteenths of a degree: from 45 degrees below the horizontal to 45 above,
        // opening to the right.
        painter.drawArc(QRectF(box.left() + h * 0.55 - r, box.center().y() - r, 2 * r, 2 * r),
                        -45 * 16, 90 * 16);
    }
    painter.restore();
}

std::vector<GlyphFace> faces(const QString& text) {
    std::vector<GlyphFace> found;
    // A text that Course::glyphs gives no value for yields no faces. value_or returns a vector by
    // value, which lives until the loop ends.
    for (const MorseGlyph& glyph : Course::glyphs(text).value_or(std::vector<MorseGlyph>{})) {
        found.push_back(
            GlyphFace{Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})});
    }
    return found;
}

bool reducesMotion() {
    // The desktop's style tells the length of its widget animations; one whose desktop has
    // animations turned off answers 0. Styles that know no such setting keep their default.
    const QStyle* style = QApplication::style();
    // Without a style motion stays on.
    return style != nullptr && style->styleHint(QStyle::SH_Widget_Animation_Duration) == 0;
}

} // namespace LearnDrawing

} // namespace kestrune
