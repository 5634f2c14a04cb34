#pragma once

#include <QImage>
#include <QSize>

namespace kestrune {

// The memory of a large picture. A tape image can be tens of millions of pixels; taken in the
// system's small pages, its first drawing stops on a page fault every few thousand pixels, so
// its memory is asked for in large pages where the system offers them. Any thread.
namespace PictureMemory {

// An opaque RGB32 picture of `size`, its pixels undefined; null when no memory can be had.
QImage picture(QSize size);

} // namespace PictureMemory

} // namespace kestrune
