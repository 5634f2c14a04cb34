#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QWidget>

namespace kestrune {

// A frosted sheet on which cards and plates float: a rounded white shape at 85 % with a tight
// and a soft drop shadow under it and a thin highlight along its top edge. Its content is not
// clipped.
//
// The shadows reach outside the sheet, and a widget can only paint inside its own rectangle,
// so the widget is larger than the sheet by `shadowMargins` and keeps them as its contents
// margins: a layout set on it lays its content out on the sheet itself. A parent that wants
// the visible sheet at a given rectangle places the widget at `frameForSheet(rect)` (or lets
// the margins stand in its layout's spacing). Do not replace the contents margins; pad the
// content with the layout's own margins. Main thread only.
class GlassSheet : public QWidget {
    Q_OBJECT

public:
    // Left, top, right, bottom: where the soft shadow (blur 16, 6 down) fades below one step of
    // the colour.
    static constexpr QMargins shadowMargins{16, 10, 16, 22};

    static constexpr qreal fillOpacity = 0.85;
    struct Shadow {
        qreal opacity;
        qreal blurRadius; // points
        qreal offsetY;    // points
    };
    static constexpr Shadow contactShadow{0.06, 1, 1};
    static constexpr Shadow ambientShadow{0.08, 16, 6};
    static constexpr qreal highlightWidth = 0.5;

    explicit GlassSheet(qreal cornerRadius = 0, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    // A negative or non-finite radius counts as 0.
    void setCornerRadius(qreal radius);

    // The focus ring along the sheet's edge, for a sheet that stands for the control (or the
    // list) on it that has the focus.
    void setFocusRingShown(bool shown);
    bool isFocusRingShown() const { return m_focusRing; }

    // The sheet's rectangle in the widget's coordinates: the widget less its shadow margins.
    QRect sheetRect() const;
    // The widget's geometry that puts the sheet at `sheet` (in the parent's coordinates).
    static QRect frameForSheet(const QRect& sheet) { return sheet.marginsAdded(shadowMargins); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage& shadows(qreal pixelRatio);

    qreal m_cornerRadius = 0;
    bool m_focusRing = false;
    // Both shadows at the widget's size and pixel ratio, stitched (SheetShadows).
    QImage m_shadows;
};

} // namespace kestrune
