/*
 * Checks and decodes what the export page returns, giving none as soon as a check fails. A still
 * comes as one data URL, which decodeDataUrl turns into an image and opaqueShare measures. A video
 * frame comes as a map: readPixelsAnswer checks its numbers and rectangles, readPixelsPiece its
 * data, and patched writes the RGB bytes into the previous picture. patched doesn't check the
 * rectangles' bounds again, so it must be given an answer that passed readPixelsAnswer.
 */
#include "MorseMachine/Export/FramePicture.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace kestrune::FramePicture {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Strict standard Base64: the alphabet, then at most two "=" that pad to a multiple of four.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    const qsizetype size = text.size();
    if (size % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    // Takes off two at most, so that a third "=" is left for the alphabet check to refuse: "A==="
    // fails.
    while (padding < 2 && padding < size && text[size - 1 - padding] == '=') {
        ++padding;
    }
    for (qsizetype i = 0; i < size - padding; ++i) {
        if (!inAlphabet(text[i])) {
            return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

std::optional<int> wholeNumber(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    const bool numeric = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
                         value.typeId() == QMetaType::LongLong ||
                         value.typeId() == QMetaType::UInt ||
                         value.typeId() == QMetaType::ULongLong;
    // The range is checked before the cast, because casting a double that doesn't fit an int is
    // undefined. 3.0 gives 3, while 3.5 gives none.
    if (!numeric || !ok || !std::isfinite(number) || std::trunc(number) != number ||
        std::abs(number) > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

} // namespace

std::optional<QImage> decodeDataUrl(const QString& text, std::string_view type) {
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QString prefix = QStringLiteral("data:image/") +
                           QString::fromLatin1(type.data(), type.size()) +
                           QStringLiteral(";base64");
    if (!text.startsWith(prefix)) {
        return std::nullopt;
    }
    // A character outside Latin-1 becomes "?", which the alphabet refuses.
    const auto bytes = strictBase64(QStringView(text).mid(comma + 1).toLatin1());
    if (!bytes) {
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(*bytes) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

double opaqueShare(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    // In this format the alpha is the fourth byte of each pixel, whatever the image came in.
    const QImage drawn = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    long long looked = 0;
    long long opaque = 0;
    // Starting at 0 gives at least one sample for any image with pixels; 1080 × 720 gives 270 ×
    // 180 = 48600.
    for (int y = 0; y < drawn.height(); y += 4) {
        const uchar* row = drawn.constScanLine(y);
        for (int x = 0; x < drawn.width(); x += 4) {
            ++looked;
            opaque += row[x * 4 + 3] > 200 ? 1 : 0;
        }
    }
    return looked == 0 ? 0 : static_cast<double>(opaque) / static_cast<double>(looked);
}

std::optional<PixelsAnswer> readPixelsAnswer(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const auto picture = wholeNumber(map.value(QStringLiteral("picture")));
    const auto width = wholeNumber(map.value(QStringLiteral("width")));
    const auto height = wholeNumber(map.value(QStringLiteral("height")));
    const QVariant rects = map.value(QStringLiteral("rects"));
    const auto piece = readPixelsPiece(value);
    if (!picture || !width || !height || *width <= 0 || *height <= 0 ||
        rects.typeId() != QMetaType::QVariantList || !piece) {
        return std::nullopt;
    }
    PixelsAnswer answer{*picture, *width, *height, {}, piece->data, piece->more};
    for (const QVariant& item : rects.toList()) {
        if (item.typeId() != QMetaType::QVariantList) {
            return std::nullopt;
        }
        const QVariantList parts = item.toList();
        if (parts.size() != 4) {
            return std::nullopt;
        }
        const auto x = wholeNumber(parts[0]);
        const auto y = wholeNumber(parts[1]);
        const auto w = wholeNumber(parts[2]);
        const auto h = wholeNumber(parts[3]);
        // Compared by subtraction, since x + w could overflow an int. In a picture 1080 wide, an x
        // of 1000 allows a width of up to 80. Zero or negative sides are refused, but an empty
        // list of rectangles passes and means that nothing changed.
        if (!x || !y || !w || !h || *x < 0 || *y < 0 || *w <= 0 || *h <= 0 ||
            *w > answer.width - *x || *h > answer.height - *y) {
            return std::nullopt;
        }
        answer.rects.push_back({*x, *y, *w, *h});
    }
    return answer;
}

std::optional<PixelsPiece> readPixelsPiece(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const QVariant data = map.value(QStringLiteral("data"));
    const QVariant more = map.value(QStringLiteral("more"));
    if (data.typeId() != QMetaType::QString || more.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return PixelsPiece{data.toString(), more.toBool()};
}

std::optional<QImage> patched(const QImage& base, const PixelsAnswer& answer) {
    const QSize size(answer.width, answer.height);
    QImage picture;
    if (!base.isNull() && base.size() == size && base.format() == QImage::Format_RGBX8888) {
        // Shares the pixels with `base` until the first scanLine call, which makes a copy if they
        // are still shared; `base` itself keeps its old picture.
        picture = base;
    } else {
        const PixelsAnswer::Rect whole{0, 0, answer.width, answer.height};
        // A new QImage starts with undefined pixels, so one rectangle has to fill all of it.
        if (answer.rects.size() != 1 || answer.rects.front() != whole) {
            return std::nullopt;
        }
        picture = QImage(size, QImage::Format_RGBX8888);
        if (picture.isNull()) {
            return std::nullopt;
        }
    }
    qsizetype expected = 0;
    for (const auto& rect : answer.rects) {
        // Three bytes a pixel, multiplied as qsizetype so that large sides don't overflow an int:
        // 1080 × 1080 needs 3499200 bytes.
        expected += qsizetype{rect.width} * rect.height * 3;
    }
    // A character outside Latin-1 becomes "?", which the alphabet refuses.
    const auto bytes = strictBase64(answer.data.toLatin1());
    // The exact size keeps the copy below from reading past the end of the bytes.
    if (!bytes || bytes->size() != expected) {
        return std::nullopt;
    }
    const auto* from = reinterpret_cast<const uchar*>(bytes->constData());
    for (const auto& rect : answer.rects) {
        // Rows come bottom first; the picture's rows run from the top.
        for (int row = 0; row < rect.height; ++row) {
            uchar* to =
                picture.scanLine(answer.height - 1 - (rect.y + row)) + qsizetype{rect.x} * 4;
            for (int x = 0; x < rect.width; ++x, to += 4, from += 3) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                // RGBX8888 requires its unused fourth byte to be 0xff.
                to[3] = 0xff;
            }
        }
    }
    return picture;
}

} // namespace kestrune::FramePicture
