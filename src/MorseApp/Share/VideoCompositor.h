#pragma once

#include "MorseApp/Share/VideoCardDrawing.h"
#include "MorseAudio/VideoWriter.h"
#include "MorseCore/ExportProblem.h"

#include <QImage>
#include <QString>

#include <expected>
#include <memory>

namespace kestrune {

// One frame of a shared video: the ground, the machine's picture in its area, the caption and
// the wordmark, and the end card fading in over them, drawn into a picture of the writer's
// pool. Any thread; touches nothing shared but the pool.
namespace VideoCompositor {

// `cardOpacity` is held within 0...1 (not a number counts as 0): below 1 the caption (when not
// empty) and the wordmark are drawn at 1 − opacity, above 0 the lockup at the opacity.
std::expected<std::shared_ptr<VideoFrameBuffer>, ExportProblem>
compose(const QImage& frame, const QString& caption, double cardOpacity, const VideoLayout& layout,
        VideoFramePool& pool);

} // namespace VideoCompositor

} // namespace kestrune
