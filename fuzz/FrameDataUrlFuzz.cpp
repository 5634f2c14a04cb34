// The pictures the off-screen page hands back: a frame's data URL, and the answer to a request
// for a video frame's pixels (a JSON value from the page, with its rectangles and Base64 rows).

#include "FuzzSupport.h"

#include "MorseMachine/Export/FramePicture.h"

#include <QJsonDocument>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int form = input.ConsumeIntegralInRange(0, 2);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes = QByteArray::fromStdString(rest);

    if (form == 0) {
        // A data URL as the page's canvas gives it.
        const QString text = QString::fromUtf8(bytes);
        for (const std::string_view type : {"png", "jpeg"}) {
            const auto image = FramePicture::decodeDataUrl(text, type);
            if (image) {
                fuzz::require(!image->isNull(), "a decoded picture has pixels");
                fuzz::require(text.startsWith(QStringLiteral("data:image/")),
                              "only a data URL decodes");
                const double share = FramePicture::opaqueShare(*image);
                fuzz::require(share >= 0 && share <= 1, "a share");
            }
        }
        return 0;
    }
    if (form == 1) {
        // The same bytes as the Base64 of a picture, with the prefix the page writes.
        const QString url =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
        if (const auto image = FramePicture::decodeDataUrl(url, "png")) {
            fuzz::require(!image->isNull(), "a decoded picture has pixels");
        }
        return 0;
    }
    // A pixels answer, as the page's JSON arrives, patched onto a small base picture.
    const QVariant value = QJsonDocument::fromJson(bytes).toVariant();
    const auto piece = FramePicture::readPixelsPiece(value);
    const auto answer = FramePicture::readPixelsAnswer(value);
    if (!answer) {
        return 0;
    }
    fuzz::require(piece.has_value(), "an answer holds a piece");
    fuzz::require(answer->width > 0 && answer->height > 0, "a positive size");
    for (const auto& rect : answer->rects) {
        fuzz::require(rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                          rect.width <= answer->width - rect.x &&
                          rect.height <= answer->height - rect.y,
                      "every rectangle lies inside the picture");
    }
    // Large sizes stay cheap: the rows must then be there, and the input bounds them.
    if (qint64{answer->width} * answer->height > (qint64{1} << 16)) {
        return 0;
    }
    QImage base(answer->width, answer->height, QImage::Format_RGBX8888);
    base.fill(Qt::black);
    for (const QImage& onto : {base, QImage()}) {
        const auto picture = FramePicture::patched(onto, *answer);
        if (picture) {
            fuzz::require(picture->size() == QSize(answer->width, answer->height),
                          "the patched picture has the answer's size");
            fuzz::require(picture->format() == QImage::Format_RGBX8888, "an opaque picture");
        }
    }
    return 0;
}
