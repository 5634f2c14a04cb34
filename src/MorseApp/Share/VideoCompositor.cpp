#include "MorseApp/Share/VideoCompositor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

VideoLayout::VideoLayout(VideoFormat format) {
    if (format == VideoFormat::square) {
        canvas = QSizeF(1080, 1080);
        machine = QRectF(0, 0, 1080, 720);
        caption = QRectF(0, 736, 1080, 254);
        wordmark = QRectF(0, 1010, 1080, 50);
        captionSizes = {56, 46, 38};
        wordmarkSize = 28;
        lockupSize = 64;
    } else {
        canvas = QSizeF(1080, 1920);
        machine = QRectF(0, 200, 1080, 1080);
        caption = QRectF(0, 1300, 1080, 200);
        wordmark = QRectF(0, 1540, 1080, 50);
        captionSizes = {72, 60, 48};
        wordmarkSize = 34;
        lockupSize = 80;
    }
}

namespace VideoCompositor {

namespace {

// Point sizes are pixels: a frame is a picture at 72 dots an inch.
constexpr int dotsPerMeter = 2835;

} // namespace

std::expected<std::shared_ptr<VideoFrameBuffer>, ExportProblem>
compose(const QImage& frame, const QString& caption, double cardOpacity, const VideoLayout& layout,
        VideoFramePool& pool) {
    std::shared_ptr<VideoFrameBuffer> buffer = pool.take();
    if (!buffer) {
        return std::unexpected(
            ExportProblem::cannotWrite(QStringLiteral("The video’s frame can’t be made.")));
    }
    const auto cannotDraw = [] {
        return std::unexpected(
            ExportProblem::cannotWrite(QStringLiteral("The video’s frame can’t be drawn.")));
    };
    // Premultiplied ARGB32 lies in memory as blue, green, red, alpha on this little-endian
    // machine: the writer's own order, so the picture is drawn where the writer reads it.
    QImage picture(buffer->bits(), buffer->width(), buffer->height(), buffer->bytesPerLine(),
                   QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull() || picture.size() != layout.canvas.toSize()) {
        return cannotDraw();
    }
    picture.setDotsPerMeterX(dotsPerMeter);
    picture.setDotsPerMeterY(dotsPerMeter);
    {
        QPainter painter;
        if (!painter.begin(&picture)) {
            return cannotDraw();
        }
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(QPointF(0, 0), layout.canvas), VideoCardDrawing::ground());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        VideoCardDrawing::drawFilling(painter, frame, layout.machine);

        const double o = std::isnan(cardOpacity) ? 0.0 : std::clamp(cardOpacity, 0.0, 1.0);
        if (o < 1) {
            if (!caption.isEmpty()) {
                painter.save();
                painter.setOpacity(1 - o);
                VideoCardDrawing::drawCaption(painter, caption, layout);
                painter.restore();
            }
            painter.save();
            painter.setOpacity(1 - o);
            VideoCardDrawing::drawWordmark(painter, layout);
            painter.restore();
        }
        if (o > 0) {
            painter.save();
            painter.setOpacity(o);
            VideoCardDrawing::drawLockup(painter, layout);
            painter.restore();
        }
    }
    return buffer;
}

} // namespace VideoCompositor

} // namespace kestrune
