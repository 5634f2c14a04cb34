#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrune {

// PNG of an opaque picture, 8-bit RGB marked sRGB, its rows compressed in bands side by side
// (SideBySide): a tape image can be tens of millions of pixels, more than one deflate stream
// gets through in the time a share may take. The bands end on flush points of one deflate stream,
// so the file is an ordinary PNG. Any thread.
namespace PngEncoding {

// Rows per band.
inline constexpr int bandRows = 256;

// Empty when the image is null or compression fails.
QByteArray encode(const QImage& image);

} // namespace PngEncoding

} // namespace kestrune
