#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrune {

// A width and a height in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The two shapes a shared video takes: the video's own size and the size of the machine's
// picture inside it.
enum class VideoFormat {
    square,   // "square"
    vertical, // "vertical"
};

inline constexpr std::array<VideoFormat, 2> allVideoFormats{VideoFormat::square,
                                                            VideoFormat::vertical};

std::string_view rawValue(VideoFormat format);
// None for any other text.
std::optional<VideoFormat> videoFormatFromRaw(std::string_view raw);

// 1080 × 1080 square, 1080 × 1920 vertical.
PixelSize pixelSize(VideoFormat format);
// 1080 × 720 square, 1080 × 1080 vertical.
PixelSize machineSize(VideoFormat format);

} // namespace kestrune
