#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"
#include "MorseCore/PillModel.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <map>
#include <tuple>

namespace kestrune {

// The pill: a dark capsule 300 by 40 points with a short paper tape of marks and letters, the
// code being keyed, and the typed text; or only the paused or the copied notice. A new model
// that equals the old one changes nothing and draws nothing; letters already printed keep their
// pictures while the model still holds them. The code being keyed and the typed text show their
// newest end: what does not fit its frame (the code once shrunk to half) is cut at its start. Main
// thread only.
class PillView final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    static QString pausedText() {
        return QStringLiteral("Paused while a password field is active");
    }
    static QString copiedText() { return QStringLiteral("Copied. Press Ctrl+V to paste."); }

    explicit PillView(PillModel model = {}, QWidget* parent = nullptr);

    void setModel(const PillModel& model);
    const PillModel& model() const { return m_model; }
    const PillLayout& layout() const { return m_layout; }
    // Pixels per point of the label pictures; follows the screen the pill is on.
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }

    // Draws the pill at the painter's origin.
    void paint(QPainter& painter) const;
    // How often the model changed and how often the view was painted, for the tests.
    int redraws() const { return m_redraws; }
    int paints() const { return m_paints; }
    // Label pictures held now.
    std::size_t heldLabels() const { return m_labels.size(); }
    // The notices, the code being keyed and the typed text, as `paint` draws them; not the
    // letters on the paper, which are pictures of their own size.
    std::vector<DrawnText> texts() const override;

    QSize sizeHint() const override { return {300, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A label by its text and place; `repeated` tells apart equal labels at one place.
    using GlyphKey = std::tuple<QString, double, int>;
    struct LabelPicture {
        QImage image;
        QSizeF size;
    };

    void redraw();
    // Sizes and cuts the code being keyed to its frame.
    void fitCurrent();
    LabelPicture makeLabel(const QString& text) const;
    // A mark `pixels` wide at `ratio` pixels per point.
    const QImage& markStamp(int pixels, qreal ratio) const;

    PillModel m_model;
    PillLayout m_layout;
    QString m_typedOf;   // the layout's typed text, and
    QString m_typed;     // as it fits its frame
    QString m_currentOf; // the model's code being keyed, and
    QString m_current;   // as it fits its frame, in
    QFont m_codeFont;
    qreal m_scale = 2.0;
    QFont m_labelFont;
    std::map<GlyphKey, LabelPicture> m_labels;
    std::vector<const LabelPicture*> m_shownLabels; // by label of the layout
    static constexpr std::size_t maxStamps = 256;
    mutable std::map<int, QImage> m_stamps;
    mutable qreal m_stampRatio = 0;
    int m_redraws = 0;
    int m_paints = 0;
};

} // namespace kestrune
