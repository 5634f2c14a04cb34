#pragma once

#include "MorseCore/VideoFormat.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace kestrune {

// Where the still parts of a shared video's frame go, in pixels of the frame.
struct VideoLayout {
    VideoLayout() = default;
    // The layout of a square or a vertical video.
    explicit VideoLayout(VideoFormat format);

    QSizeF canvas;
    QRectF machine;                  // the machine's picture
    QRectF caption;                  // the caption, and the end card's lockup
    QRectF wordmark;                 // the small name
    std::vector<qreal> captionSizes; // caption font sizes to try, largest first
    qreal wordmarkSize = 0;
    qreal lockupSize = 0;

    friend bool operator==(const VideoLayout&, const VideoLayout&) = default;
};

// The still parts of a shared video's frames: the machine's picture filling its area, the
// caption repeating what is being sent, the wordmark and the end card's lockup. The frame is
// filled with the ground colour first by its caller; y grows downward. Any thread.
namespace VideoCardDrawing {

QColor ground();    // 245, 245, 247
QColor ink();       // 22, 23, 26
QColor secondary(); // 110, 110, 115

// Caption text wrapped to a width at one font size.
struct Lines {
    QStringList lines;
    qreal lineHeight = 0;
};

// The image covering `rect`, centred and cropped at two opposite edges, never letterboxed.
void drawFilling(QPainter& painter, const QImage& image, const QRectF& rect);

// `text` wrapped at `width` in the semibold face of `size`, centred.
Lines lines(const QString& text, qreal size, qreal width, const QPaintDevice* device = nullptr);

// The caption's last three lines, at the largest size whose lines fit, centred in the caption.
void drawCaption(QPainter& painter, const QString& text, const VideoLayout& layout);

void drawWordmark(QPainter& painter, const VideoLayout& layout);

// The mark and name over the platform and web address, centred in the caption.
void drawLockup(QPainter& painter, const VideoLayout& layout);

} // namespace VideoCardDrawing

} // namespace kestrune
