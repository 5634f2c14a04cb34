#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include "MorseApp/Kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

void drawText(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font,
              const QColor& color, Qt::Alignment alignment = Qt::AlignCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(frame, static_cast<int>(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                     text);
}

} // namespace

PillView::PillView(PillModel model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_labelFont(TypeScale::system(10, QFont::DemiBold)) {
    setFixedSize(300, 40);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Type Anywhere"));
    redraw();
}

void PillView::setModel(const PillModel& model) {
    if (model == m_model) {
        return;
    }
    m_model = model;
    redraw();
    update();
}

void PillView::setScale(qreal scale) {
    if (scale == m_scale || !(scale > 0)) {
        return;
    }
    m_scale = scale;
    m_labels.clear();
    redraw();
    update();
}

PillView::LabelPicture PillView::makeLabel(const QString& text) const {
    const QFontMetricsF metrics(m_labelFont);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    QImage image((size * m_scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m_scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawText(painter, QRectF(QPointF(), size), text, m_labelFont, QColor(0x5F, 0x62, 0x68));
    return {image, size};
}

void PillView::redraw() {
    ++m_redraws;
    std::map<GlyphKey, LabelPicture> used;
    std::map<std::pair<QString, double>, int> seen;
    std::vector<GlyphKey> keys;
    if (!m_model.paused && !m_model.copied) {
        for (const PillGlyph& glyph : m_model.glyphs) {
            const int repeated = seen[{glyph.text, glyph.cm}]++;
            GlyphKey key{glyph.text, glyph.cm, repeated};
            if (const auto kept = m_labels.find(key); kept != m_labels.end()) {
                used.emplace(key, std::move(kept->second));
            } else {
                used.emplace(key, makeLabel(glyph.text));
            }
            keys.push_back(std::move(key));
        }
    }
    // Labels of glyphs the model no longer holds are let go.
    m_labels = std::move(used);
    m_shownLabels.clear();
    for (const GlyphKey& key : keys) {
        m_shownLabels.push_back(&m_labels.at(key));
    }
    // The layout asks for the labels in the model's order.
    std::size_t next = 0;
    m_layout = PillLayout::of(m_model, [&](const QString&) {
        return next < m_shownLabels.size() ? m_shownLabels[next++]->size : QSizeF();
    });
}

const QImage& PillView::markStamp(int pixels, qreal ratio) const {
    if (ratio != m_stampRatio) {
        m_stamps.clear();
        m_stampRatio = ratio;
    }
    if (const auto found = m_stamps.find(pixels); found != m_stamps.end()) {
        return found->second;
    }
    // Enough for every width a tape holds; a tape of unusual widths starts over.
    if (m_stamps.size() >= maxStamps) {
        m_stamps.clear();
    }
    const double width = pixels / ratio;
    QImage stamp(QSize(pixels, static_cast<int>(std::ceil(PillLayout::markHeight * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    QPainter draw(&stamp);
    draw.setRenderHint(QPainter::Antialiasing);
    draw.setPen(Qt::NoPen);
    draw.setBrush(QColor(0x16, 0x17, 0x1A));
    draw.drawRoundedRect(QRectF(0, 0, width, PillLayout::markHeight),
                         std::min(width / 2, PillLayout::markCorner), PillLayout::markCorner);
    draw.end();
    return m_stamps.emplace(pixels, std::move(stamp)).first->second;
}

void PillView::paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0x0B / 255.0f, 0x0B / 255.0f, 0x0C / 255.0f, 0.96f));
    painter.drawRoundedRect(QRectF(0, 0, PillLayout::width, PillLayout::height),
                            PillLayout::cornerRadius, PillLayout::cornerRadius);

    const QFont notice = TypeScale::system(12, QFont::Medium);
    if (m_layout.pausedShown) {
        drawText(painter, PillLayout::noticeFrame, pausedText(), notice, white(0.7));
    }
    if (m_layout.copiedShown) {
        drawText(painter, PillLayout::noticeFrame, copiedText(), notice, white(0.85));
    }
    if (m_layout.tapeShown) {
        const QRectF paper = m_layout.paperFrame();
        painter.setBrush(QColor(0xF5, 0xF5, 0xF7));
        painter.drawRoundedRect(paper, 4, 4);
        painter.save();
        painter.translate(paper.topLeft());
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(), paper.size()), 4, 4);
        painter.setClipPath(clip);
        // Marks are stamped from pictures made once a width: filling two hundred rounded
        // shapes afresh on every step of the paper costs more than the whole redraw may.
        const qreal ratio = painter.device()->devicePixelRatioF();
        for (const PillLayout::Mark& mark : m_layout.marks) {
            const int pixels =
                std::max(1, static_cast<int>(std::lround(mark.frame.width() * ratio)));
            const double left = std::round(mark.frame.left() * ratio) / ratio;
            painter.drawImage(QPointF(left, mark.frame.top()), markStamp(pixels, ratio));
        }
        for (std::size_t i = 0; i < m_layout.labels.size() && i < m_shownLabels.size(); ++i) {
            const PillLayout::Label& label = m_layout.labels[i];
            if (!label.hidden) {
                painter.drawImage(label.frame.topLeft(), m_shownLabels[i]->image);
            }
        }
        painter.restore();

        QFont code = TypeScale::monospaced(13);
        code.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        drawText(painter, PillLayout::currentFrame, m_model.current, code, white(0.85));
        if (m_layout.typedShown) {
            const QFont typed = TypeScale::system(12, QFont::Medium);
            drawText(painter, m_layout.typedFrame, m_layout.typed, typed, white(0.85),
                     Qt::AlignRight);
        }
    }
    painter.restore();
}

void PillView::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter painter(this);
    paint(painter);
}

} // namespace kestrune
