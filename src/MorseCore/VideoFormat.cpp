/*
 * Gives each format its name, its video size and the size of the machine's picture. A name is read
 * back by trying rawValue over allVideoFormats, so a format left out of that array can't be read.
 */
#include "MorseCore/VideoFormat.h"

namespace kestrune {

std::string_view rawValue(VideoFormat format) {
    return format == VideoFormat::square ? "square" : "vertical";
}

std::optional<VideoFormat> videoFormatFromRaw(std::string_view raw) {
    for (const VideoFormat format : allVideoFormats) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

PixelSize pixelSize(VideoFormat format) {
    return format == VideoFormat::square ? PixelSize{1080, 1080} : PixelSize{1080, 1920};
}

PixelSize machineSize(VideoFormat format) {
    return format == VideoFormat::square ? PixelSize{1080, 720} : PixelSize{1080, 1080};
}

} // namespace kestrune
