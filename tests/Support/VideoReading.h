/*
 * Gives tests three independent views of a video file: stream facts from an ffprobe child process,
 * pixel values decoded in process, and the position of a top-level MP4 box. A conversion from RGB
 * supplies the Y, Cb and Cr values to compare decoded pixels with. The readers report failure
 * through an empty optional or -1, so a test has to check that before using the result.
 */
#pragma once

// Reading an exported MP4 back: its streams as ffprobe reports them, and its pictures decoded
// with libavcodec as they lie in the file (Y, Cb, Cr, no conversion).

#include "Support/ChildProcess.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::test {

// A field that ffprobe leaves out keeps its zero or empty string, so an absent value and a
// reported zero look alike.
struct StreamProbe {
    std::string codec;
    std::string profile;
    int width = 0;
    int height = 0;
    std::string frameRate; // "30/1"
    std::string colorSpace;
    std::string colorTransfer;
    std::string colorPrimaries;
    std::string colorRange;
    std::string pixelFormat;
    int sampleRate = 0;
    int channels = 0;
    double bitRate = 0;
    double duration = 0;
    double startTime = 0;
    // Packets counted by ffprobe while reading the file, not the count claimed in its header.
    int frames = 0;
};

// Holds one stream of each kind; with several of a kind the last one listed stays. The stream
// count includes them all, other kinds too, so it shows whether there was more than one.
struct FileProbe {
    std::optional<StreamProbe> video;
    std::optional<StreamProbe> audio;
    int streams = 0;
    std::string brands; // the format's major and compatible brands
};

// ffprobe writes a point whatever the locale; std::stod would read it through the locale.
inline double probeDecimal(const std::string& text) {
    double value = 0;
    // Parsing stops at the first character that does not belong to the number, and text with no
    // number, such as "N/A", leaves the zero.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// What ffprobe reads from the file; none when it refuses it.
inline std::optional<FileProbe> probeFile(const QString& path) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    ChildProcess process;
    // Without -count_packets ffprobe would not report nb_read_packets, and the frame count below
    // would stay 0.
    if (!process.start(program.toStdString(),
                       {"-v", "error", "-count_packets", "-show_streams", "-show_format", "-of",
                        "json", path.toStdString()})) {
        return std::nullopt;
    }
    const std::string output = process.readAll(60);
    const std::optional<int> status = process.finish(60);
    // The exit code means something only when the child exited by itself, so WIFEXITED comes
    // first.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and
    // falls out at the next test.
    const auto json = nlohmann::json::parse(output, nullptr, false);
    if (!json.is_object() || !json.contains("streams")) {
        return std::nullopt;
    }
    FileProbe file;
    for (const auto& stream : json["streams"]) {
        StreamProbe probe;
        // The default covers keys a stream does not have, such as the width of an audio stream.
        // Its type matters as well: value() throws when the key is present with a type that does
        // not convert.
        probe.codec = stream.value("codec_name", "");
        probe.profile = stream.value("profile", "");
        probe.width = stream.value("width", 0);
        probe.height = stream.value("height", 0);
        probe.frameRate = stream.value("avg_frame_rate", "");
        probe.colorSpace = stream.value("color_space", "");
        probe.colorTransfer = stream.value("color_transfer", "");
        probe.colorPrimaries = stream.value("color_primaries", "");
        probe.colorRange = stream.value("color_range", "");
        probe.pixelFormat = stream.value("pix_fmt", "");
        // ffprobe writes this one as a JSON string, unlike width or channels, so it is fetched as
        // text and parsed afterwards.
        probe.sampleRate = static_cast<int>(probeDecimal(stream.value("sample_rate", "0")));
        probe.channels = stream.value("channels", 0);
        probe.bitRate = probeDecimal(stream.value("bit_rate", "0"));
        probe.duration = probeDecimal(stream.value("duration", "0"));
        probe.startTime = probeDecimal(stream.value("start_time", "0"));
        probe.frames = static_cast<int>(probeDecimal(stream.value("nb_read_packets", "0")));
        const std::string type = stream.value("codec_type", "");
        if (type == "video") {
            file.video = probe;
        } else if (type == "audio") {
            file.audio = probe;
        }
        ++file.streams;
    }
    if (json.contains("format") && json["format"].contains("tags")) {
        const auto& tags = json["format"]["tags"];
        // Major brand isom with compatible brands isomiso2 gives "isom isomiso2". Without format
        // tags the string stays empty.
        file.brands = tags.value("major_brand", "") + " " + tags.value("compatible_brands", "");
    }
    return file;
}

// One pixel's 8-bit sample values, as stored in the planes.
struct Yuv {
    int y = 0;
    int cb = 0;
    int cr = 0;
};

// Size, range and colour space are those of the last picture decoded. Within each picture the
// values follow the order of the requested points, so pictures[i][k] belongs to points[k].
struct DecodedVideo {
    int width = 0;
    int height = 0;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
    // For each picture in presentation order, the values at the points asked for.
    std::vector<std::vector<Yuv>> pictures;
};

// Decodes the first video stream (4:2:0 only) and reads each picture at `points` (x, y).
inline std::optional<DecodedVideo> decodeVideo(const QString& path,
                                               const std::vector<std::pair<int, int>>& points) {
    AVFormatContext* format = nullptr;
    // The explicit protocol keeps FFmpeg from taking a colon in the path for a protocol name.
    const QByteArray url = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<DecodedVideo> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Any negative number means there is no usable video stream; the decoder is then null and the
    // code goes straight to the cleanup.
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder =
        stream < 0 ? nullptr : avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    // The order matters: each step needs the one before it, and the stream's parameters must be in
    // the context before it is opened. A failure anywhere leaves the result empty.
    if (decoder != nullptr && (codec = avcodec_alloc_context3(decoder)) != nullptr &&
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        DecodedVideo video;
        bool failed = false;
        // Takes every picture the decoder has ready. One packet may yield none or several, so this
        // runs after each packet and once more after the flush.
        const auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                // The sample offsets below hold only for three 8-bit planes with chroma halved
                // both ways.
                if (frame->format != AV_PIX_FMT_YUV420P) {
                    failed = true;
                }
                video.width = frame->width;
                video.height = frame->height;
                video.range = frame->color_range;
                video.space = frame->colorspace;
                std::vector<Yuv> values;
                for (const auto& [x, y] : points) {
                    // One point outside the picture fails the whole decode, so a returned picture
                    // has a value for each point.
                    if (failed || x < 0 || y < 0 || x >= frame->width || y >= frame->height) {
                        failed = true;
                        break;
                    }
                    // Rows are linesize bytes apart, which can exceed the width because of
                    // padding. Chroma has half the columns and rows: point (5, 3) reads column 2
                    // of row 1 in the Cb and Cr planes.
                    values.push_back({frame->data[0][y * frame->linesize[0] + x],
                                      frame->data[1][y / 2 * frame->linesize[1] + x / 2],
                                      frame->data[2][y / 2 * frame->linesize[2] + x / 2]});
                }
                video.pictures.push_back(std::move(values));
                av_frame_unref(frame);
            }
        };
        while (!failed && av_read_frame(format, packet) >= 0) {
            // Packets of other streams are dropped, but they still need the unref below, before
            // the packet is filled again.
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0) {
                failed = true;
            }
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input has ended, and it hands over the pictures
        // it held back for reordering. Without it the last ones could be missing.
        avcodec_send_packet(codec, nullptr);
        drain();
        if (!failed) {
            result = std::move(video);
        }
    }
    // These calls accept null pointers, so the one cleanup serves every path after the file was
    // opened.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

// BT.709 in limited range, as 8-bit values, of an sRGB colour taken as it is (the video
// carries the same transfer curve, so no linearisation).
inline Yuv bt709Limited(int red, int green, int blue) {
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring both differences into
    // -0.5 to 0.5.
    const double cb = (b - y) / 1.8556;
    const double cr = (r - y) / 1.5748;
    // Adding a half and truncating rounds correctly only for non-negative values; components of 0
    // to 255 give results from 16 to 240.
    const auto round = [](double v) { return static_cast<int>(v + 0.5); };
    // White gives 235, 128, 128. Pure red has y = 0.2126, cb = -0.1146 and cr = 0.5, which gives
    // 63, 102, 240.
    return {round(16 + 219 * y), round(128 + 224 * cb), round(128 + 224 * cr)};
}

// Where the file's first box named `name` starts; -1 when there is none at the top level.
inline qint64 topLevelBox(const QString& path, const char* name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    qint64 at = 0;
    // A box starts with a four-byte big-endian size, header included, and a four-byte name. A
    // first box of size 32 puts the next one at offset 32.
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8) {
            return -1;
        }
        // Going through quint8 keeps a byte above 127 from being sign-extended over the other
        // bits.
        quint64 size = (quint64(quint8(head[0])) << 24) | (quint64(quint8(head[1])) << 16) |
                       (quint64(quint8(head[2])) << 8) | quint64(quint8(head[3]));
        // The name is compared before the size is judged, so a last box of size 0, which runs to
        // the end of the file, is still found.
        if (head.mid(4, 4) == QByteArray(name)) {
            return at;
        }
        // Size 1 means that the real size follows the name as eight bytes.
        if (size == 1 && head.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | quint8(head[i]);
            }
        }
        // A size below the header's own length gives no next box to go to; a zero would keep the
        // loop in place forever.
        if (size < 8) {
            return -1;
        }
        at += static_cast<qint64>(size);
    }
    return -1;
}

} // namespace kestrune::test
