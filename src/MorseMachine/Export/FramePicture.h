#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>
#include <string_view>
#include <vector>

namespace kestrune {

// Reading the pictures the off-screen page hands back. Pure; any thread (the exporter runs them
// on its decoding thread).
namespace FramePicture {

// "data:image/<type>;base64," followed by standard Base64 with its padding and nothing else (a
// line break fails too), whose bytes decode at once as an image. None when any of it fails.
std::optional<QImage> decodeDataUrl(const QString& text, std::string_view type);

// The share of sampled pixels (every fourth column of every fourth row, from 0) whose alpha,
// drawn premultiplied into 8-bit sRGB RGBA, is above 200; 0 for an empty image.
double opaqueShare(const QImage& image);

// The page's answer to a request for the pixels of a video frame (see the page's
// window.exporter.pixels): the picture's number and size, and the rectangles that changed,
// in pixels from the bottom left corner, with their RGB rows bottom row first as Base64, which
// may come in pieces: while `more` holds, the page has the next piece.
struct PixelsAnswer {
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    int picture = 0;
    int width = 0;
    int height = 0;
    std::vector<Rect> rects;
    QString data;
    bool more = false;
};

// The next piece of an answer's data: { data, more }.
struct PixelsPiece {
    QString data;
    bool more = false;
};

// The answer's parts when the value has the answer's shape: whole numbers, a positive size, and
// rectangles that lie inside it. None otherwise.
std::optional<PixelsAnswer> readPixelsAnswer(const QVariant& value);
std::optional<PixelsPiece> readPixelsPiece(const QVariant& value);

// `base` with the answer's rectangles written in, as an opaque picture (RGBX). A base of another
// size or kind (or none) must be replaced whole: then the answer must hold one rectangle
// covering the picture. None when the pixels do not match the rectangles exactly or are not
// Base64.
std::optional<QImage> patched(const QImage& base, const PixelsAnswer& answer);

} // namespace FramePicture

} // namespace kestrune
