#include "MorseApp/Share/PictureMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace kestrune::PictureMemory {

namespace {

constexpr std::size_t largePage = 2u << 20;
// Below this a picture is an ordinary allocation.
constexpr std::size_t largePicture = 8u << 20;

struct Mapping {
    void* base = nullptr;
    std::size_t length = 0;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage picture(QSize size) {
    if (size.isEmpty()) {
        return {};
    }
    const auto stride = static_cast<std::size_t>(size.width()) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(size.height());
    if (bytes < largePicture || stride > std::numeric_limits<int>::max()) {
        return QImage(size, QImage::Format_RGB32);
    }
    // One large page more than needed, so that the pixels can start on a large page's edge.
    const std::size_t length = bytes + largePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return QImage(size, QImage::Format_RGB32);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    auto* pixels =
        reinterpret_cast<uchar*>((address + largePage - 1) & ~(std::uintptr_t(largePage) - 1));
    // Only advice: without large pages the picture is drawn all the same.
    madvise(pixels, bytes, MADV_HUGEPAGE);
    auto* mapping = new Mapping{base, length};
    QImage image(pixels, size.width(), size.height(), static_cast<qsizetype>(stride),
                 QImage::Format_RGB32, &unmap, mapping);
    if (image.isNull()) {
        unmap(mapping);
        return QImage(size, QImage::Format_RGB32);
    }
    return image;
}

} // namespace kestrune::PictureMemory
