#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include "MorseWidgets/Theme.h"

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

// The notices' and the typed text's.
QFont wordsFont() {
    return TypeScale::system(12, QFont::Medium);
}

QFont codeFont() {
    QFont code = TypeScale::monospaced(13);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return code;
}

} // namespace

PillView::PillView(PillModel model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_codeFont(codeFont())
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
    // Measured only when they change: the paper's feed redraws far more often.
    if (m_model.current != m_currentOf) {
        m_currentOf = m_model.current;
        fitCurrent();
    }
    const QString typed = m_layout.typedShown ? m_layout.typed : QString();
    if (typed != m_typedOf) {
        m_typedOf = typed;
        // Cut at its start to the frame's width: the newest typing shows, and no character runs
        // left over the paper.
        m_typed =
            QFontMetricsF(wordsFont()).elidedText(typed, Qt::ElideLeft, PillLayout::typedWidth);
    }
}

void PillView::fitCurrent() {
    // A long code shrinks to fit its frame, down to half its size; what still does not fit is
    // cut at its start, as the typed text is, so the newest elements show.
    m_codeFont = codeFont();
    const double room = PillLayout::currentFrame.width();
    const int natural = m_codeFont.pixelSize();
    const double spacing = m_codeFont.letterSpacing();
    // A pixel at a time, the spacing in step: the longest letter, the error's eight dots, fits.
    while (m_codeFont.pixelSize() > (natural + 1) / 2 &&
           QFontMetricsF(m_codeFont).horizontalAdvance(m_model.current) > room) {
        const int size = m_codeFont.pixelSize() - 1;
        m_codeFont.setPixelSize(size);
        m_codeFont.setLetterSpacing(QFont::AbsoluteSpacing, spacing * size / natural);
    }
    m_current = QFontMetricsF(m_codeFont).elidedText(m_model.current, Qt::ElideLeft, room);
}

std::vector<DrawnText> PillView::texts() const {
    std::vector<DrawnText> texts;
    if (m_layout.pausedShown) {
        texts.push_back(
            DrawnText::placed(pausedText(), wordsFont(), PillLayout::noticeFrame, Qt::AlignCenter));
    }
    if (m_layout.copiedShown) {
        texts.push_back(
            DrawnText::placed(copiedText(), wordsFont(), PillLayout::noticeFrame, Qt::AlignCenter));
    }
    if (m_layout.tapeShown && !m_current.isEmpty()) {
        texts.push_back(
            DrawnText::placed(m_current, m_codeFont, PillLayout::currentFrame, Qt::AlignCenter));
    }
    if (m_layout.typedShown) {
        // Cut at its start on purpose: the newest typing is what shows.
        texts.push_back(DrawnText::placed(m_typed, wordsFont(), m_layout.typedFrame,
                                          Qt::AlignRight | Qt::AlignVCenter));
    }
    return texts;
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

    const QFont notice = wordsFont();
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

        drawText(painter, PillLayout::currentFrame, m_current, m_codeFont, white(0.85));
        if (m_layout.typedShown) {
            drawText(painter, m_layout.typedFrame, m_typed, wordsFont(), white(0.85),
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
