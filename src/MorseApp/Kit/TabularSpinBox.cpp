#include "MorseApp/Kit/TabularSpinBox.h"

#include "MorseWidgets/TabularDigits.h"
#include "MorseWidgets/Theme.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// The stepper's field: the text where a field puts it, its digits in columns.
class TabularField final : public QLineEdit, public DrawsText {
public:
    using QLineEdit::QLineEdit;

    std::vector<DrawnText> texts() const override {
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        const QRect contents = style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                                   .marginsRemoved(textMargins());
        // As a field lays out its line: two pixels in from the sides, centred top to bottom.
        const QRectF room = QRectF(contents).adjusted(2, 0, -2, 0);
        return {TabularDigits::placed(
            text(), font(), room, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        painter.setPen(isEnabled() ? Theme::secondaryLabel()
                                   : palette().color(QPalette::Disabled, QPalette::Text));
        for (const DrawnText& text : texts()) {
            text.paint(painter);
        }
    }
};

} // namespace

TabularSpinBox::TabularSpinBox(QWidget* parent)
    : QSpinBox(parent) {
    setLineEdit(new TabularField(this));
}

int TabularSpinBox::columnsWidth() const {
    // The box measures its longest text with the font's own digits; columns may take more.
    int more = 0;
    for (const int value : {minimum(), maximum()}) {
        const QString shown = prefix() + textFromValue(value) + suffix();
        more = std::max(
            more, static_cast<int>(std::ceil(TabularDigits::width(shown, font()) -
                                             QFontMetricsF(font()).horizontalAdvance(shown))));
    }
    return more;
}

QSize TabularSpinBox::sizeHint() const {
    return QSpinBox::sizeHint() + QSize(columnsWidth(), 0);
}

QSize TabularSpinBox::minimumSizeHint() const {
    return QSpinBox::minimumSizeHint() + QSize(columnsWidth(), 0);
}

std::vector<DrawnText> TabularSpinBox::texts() const {
    return static_cast<const TabularField*>(lineEdit())->texts();
}

} // namespace kestrune
