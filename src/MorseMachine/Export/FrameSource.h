#pragma once

#include "MorseCore/ExportProblem.h"
#include "MorseCore/VideoFormat.h"

#include <QImage>

#include <expected>
#include <functional>

namespace kestrune {

struct VideoScript;

// A source of the machine's pictures for a video: load a script, then ask for the picture at
// each time. Main thread; completions come on the main thread, a failure that is known at once
// within the call itself.
class FrameSource {
public:
    using Loaded = std::function<void(std::expected<void, ExportProblem>)>;
    using Framed = std::function<void(std::expected<QImage, ExportProblem>)>;

    virtual ~FrameSource() = default;

    // Prepares the pictures of a script in a format (the machine's size of the format).
    virtual void load(const VideoScript& script, VideoFormat format, Loaded done) = 0;
    // The picture at `at` seconds from the start of the video: 1080 wide and the format's
    // machine height. Equal times give identical pictures.
    virtual void frame(double at, Framed done) = 0;
    // Ends the rendering; a load or frame request in progress fails at once. A later load starts
    // afresh.
    virtual void close() = 0;
};

} // namespace kestrune
