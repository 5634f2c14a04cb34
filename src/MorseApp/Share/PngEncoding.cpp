/*
 * Encodes a picture by cutting it into bands of rows, which workers filter and deflate
 * independently, and then joining the results into one zlib stream inside PNG chunks. The workers
 * share the read-only image and an atomic counter that deals out band indexes; a worker writes to
 * nothing but the Band it has claimed. The joining reads the bands in image order, so it must not
 * start before the workers have finished. A band that fails makes the whole result empty.
 */
#include "MorseApp/Share/PngEncoding.h"

#include "MorseApp/Share/SideBySide.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kestrune::PngEncoding {

namespace {

// The length field counts the data alone, while the checksum covers type and data, so start is
// taken after the length has been written.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), length);
    out.append(length, 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.constData() + start),
                static_cast<uInt>(out.size() - start));
    char check[4];
    qToBigEndian<quint32>(static_cast<quint32>(crc), check);
    out.append(check, 4);
}

// One worker's share of the rows and its result; adler and length describe the filtered bytes
// before compression, which the joining needs to combine checksums.
struct Band {
    int first = 0;
    int last = 0; // exclusive
    QByteArray deflated;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

// The band's rows as PNG scanlines, each row but the image's first filtered against the row
// above ("up"), which leaves flat areas as runs of zeros.
void compress(const QImage& image, Band& band, bool final) {
    const int width = image.width();
    // A filter byte and then three bytes per pixel: a width of 1000 gives 3001 bytes.
    const std::size_t lineBytes = 1 + 3 * static_cast<std::size_t>(width);
    std::vector<Bytef> raw(lineBytes * static_cast<std::size_t>(band.last - band.first));
    Bytef* out = raw.data();
    for (int y = band.first; y < band.last; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // For a band's first row this is the last row of the band before. It is read from the
        // image, not from the other band's output, so no band waits for another.
        const auto* above =
            y > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
        *out++ = above ? 2 : 0;
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // The differences wrap modulo 256: 10 over 20 is stored as 246, and a decoder adding
            // 20 gets 10 back.
            const QRgb q = above ? above[x] : 0;
            *out++ = static_cast<Bytef>(qRed(p) - qRed(q));
            *out++ = static_cast<Bytef>(qGreen(p) - qGreen(q));
            *out++ = static_cast<Bytef>(qBlue(p) - qBlue(q));
        }
    }
    band.length = static_cast<uLong>(raw.size());
    band.adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));

    z_stream stream{};
    // Negative window bits ask for raw deflate without zlib's header and trailer, which encode
    // writes once around the joined bands.
    if (deflateInit2(&stream, 2, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    // Large enough for a single deflate call to take the whole band, with some bytes over for the
    // empty block a sync flush adds.
    band.deflated.resize(static_cast<qsizetype>(deflateBound(&stream, band.length) + 16));
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = static_cast<uInt>(band.deflated.size());
    // A band that is not the last ends byte-aligned and unfinished, so the next band's stream
    // carries on from it.
    const int result = deflate(&stream, final ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush does not report the stream's end, so success there means that the input was
    // used up.
    band.ok = final ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
    band.deflated.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
}

} // namespace

QByteArray encode(const QImage& source) {
    if (source.isNull()) {
        return {};
    }
    const QImage image =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    std::vector<Band> bands;
    // 600 rows become the bands 0 to 256, 256 to 512 and 512 to 600.
    for (int y = 0; y < image.height(); y += bandRows) {
        bands.push_back({y, std::min(y + bandRows, image.height()), {}, 1, 0, false});
    }
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        for (std::size_t i = next++; i < bands.size(); i = next++) {
            compress(image, bands[i], i + 1 == bands.size());
        }
    };
    SideBySide::run(work, static_cast<int>(bands.size()));

    QByteArray zlib;
    zlib.append(char(0x78));
    zlib.append(char(0x01));
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        if (!band.ok) {
            return {};
        }
        zlib.append(band.deflated);
        // Combining depends on order: the length must be that of the band being appended.
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    char check[4];
    qToBigEndian<quint32>(static_cast<quint32>(adler), check);
    zlib.append(check, 4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, 0);
    qToBigEndian<quint32>(static_cast<quint32>(image.width()), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(image.height()), header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    appendChunk(png, "IHDR", header);
    appendChunk(png, "sRGB", QByteArray(1, 0)); // perceptual
    // Decoders join the IDAT chunks again, so the stream may be cut at any byte: 2.5 MiB gives
    // three chunks.
    constexpr qsizetype idatLimit = 1 << 20;
    for (qsizetype at = 0; at < zlib.size(); at += idatLimit) {
        appendChunk(png, "IDAT", zlib.mid(at, idatLimit));
    }
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace kestrune::PngEncoding
