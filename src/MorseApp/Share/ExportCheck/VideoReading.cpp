/*
 * Opens the file, picks its best video and audio streams and sends each packet to the matching
 * decoder. One drain step empties a decoder after each packet and again at the end: video frames
 * are counted and one is kept as a picture, while audio is resampled and collected. After the last
 * packet the kept picture is sampled for colours and the collected sound is turned into text.
 * FFmpeg objects are held by unique_ptr with the closers below, so early returns release them.
 */
#include "MorseApp/Share/ExportCheck/VideoReading.h"

#include "MorseAudio/ToneDecoder.h"
#include "MorseCore/DecodedText.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kestrune::ExportCheck {

namespace {

// The resampler's output and the tone decoder have to agree on this rate.
constexpr int sampleRate = 48000;

// FFmpeg's free functions take the address of a pointer and set it to null. Each closer here
// passes its own parameter, a copy of the pointer that the unique_ptr is giving up.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;

// The text becomes the message of a cannotWrite problem, the kind whose message describe() prints.
std::unexpected<ExportProblem> failure(const char* what) {
    return std::unexpected(ExportProblem::cannotWrite(QString::fromUtf8(what)));
}

// Returns null whichever step fails, and the half-built context is freed with its owner. The
// caller chooses the message, as it knows which track this was.
Codec open(const AVStream& stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) {
        return {};
    }
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return {};
    }
    return codec;
}

// Keeps the frame's size and changes only its pixel format. RGB0 has the same byte order as
// Format_RGBX8888, so rows can be copied as they are. A null image means the conversion could not
// be set up.
QImage picture(const AVFrame& frame) {
    SwsContext* scale = sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale) {
        return {};
    }
    // The scaler writes whole vectors: its buffer is FFmpeg's own, aligned and padded.
    uint8_t* planes[4] = {};
    int strides[4] = {};
    if (av_image_alloc(planes, strides, frame.width, frame.height, AV_PIX_FMT_RGB0, 64) < 0) {
        sws_freeContext(scale);
        return {};
    }
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scale);
    QImage image(frame.width, frame.height, QImage::Format_RGBX8888);
    // Copied row by row because the two buffers may pad their rows differently: 1080 pixels take
    // 4320 bytes, but a stride aligned to 64 is 4352.
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(image.scanLine(y), planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0],
                    static_cast<std::size_t>(frame.width) * 4);
    }
    av_freep(&planes[0]);
    return image;
}

} // namespace

std::expected<Reading, ExportProblem> readVideo(const QString& file, double msPerFrame) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(file).constData(), nullptr, nullptr) < 0) {
        return failure("the video can\u2019t be read back");
    }
    // Owned only from here on: when opening fails, FFmpeg has already cleaned up and there is
    // nothing to close.
    const std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        return failure("the video can\u2019t be read back");
    }
    const int videoIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex =
        av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || audioIndex < 0) {
        return failure("no video or audio track");
    }
    const AVStream& videoStream = *format->streams[videoIndex];
    const Codec video = open(videoStream);
    const Codec audio = open(*format->streams[audioIndex]);
    if (!video) {
        return failure("the video can\u2019t be read back");
    }
    if (!audio) {
        return failure("the audio can\u2019t be read back");
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawResampler = nullptr;
    if (swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &audio->ch_layout,
                            audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(rawResampler) < 0) {
        // No unique_ptr owns the resampler yet, so this path frees it by hand; swr_free accepts a
        // null context if the allocation itself failed.
        swr_free(&rawResampler);
        return failure("the audio can\u2019t be read back");
    }
    const std::unique_ptr<SwrContext, ResamplerCloser> resampler(rawResampler);

    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    int frames = 0;
    QImage atOneSecond;
    std::vector<float> samples;
    // Takes frames until the decoder has none ready, since one packet may yield none or several.
    // The same AVFrame is reused for both tracks, hence the unref after each.
    const auto drain = [&](AVCodecContext& codec, bool isVideo) {
        while (avcodec_receive_frame(&codec, frame.get()) == 0) {
            if (isVideo) {
                ++frames;
                // A frame without a timestamp counts as time 0, so it is included in the frame
                // count but never chosen as the picture at 1 s.
                const double at = frame->best_effort_timestamp == AV_NOPTS_VALUE
                                      ? 0
                                      : static_cast<double>(frame->best_effort_timestamp) *
                                            av_q2d(videoStream.time_base);
                // Keeps the first frame at or after 1 s. In a time base of 1/15360, timestamp
                // 15360 gives 1.0; the small tolerance covers rounding in that product.
                if (atOneSecond.isNull() && at >= 1.0 - 1e-6) {
                    atOneSecond = picture(*frame);
                }
            } else {
                // room is an upper bound, so the vector grows by that much and is then cut to what
                // was written: with room for 1100 and 1024 delivered, 76 are dropped. A negative
                // result, an error, adds nothing.
                const int room = swr_get_out_samples(resampler.get(), frame->nb_samples);
                if (room > 0) {
                    const std::size_t start = samples.size();
                    samples.resize(start + static_cast<std::size_t>(room));
                    auto* out = reinterpret_cast<uint8_t*>(samples.data() + start);
                    const int got = swr_convert(resampler.get(), &out, room,
                                                const_cast<const uint8_t**>(frame->extended_data),
                                                frame->nb_samples);
                    samples.resize(start + static_cast<std::size_t>(std::max(got, 0)));
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        AVCodecContext* codec = packet->stream_index == videoIndex   ? video.get()
                                : packet->stream_index == audioIndex ? audio.get()
                                                                     : nullptr;
        // Packets of other tracks have no codec and are skipped. Draining straight after each send
        // makes room for the next packet.
        if (codec && avcodec_send_packet(codec, packet.get()) == 0) {
            drain(*codec, codec == video.get());
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells a decoder that the input has ended, so it hands out the frames it was
    // holding back. Without it the frame count could come out short.
    avcodec_send_packet(video.get(), nullptr);
    drain(*video, true);
    avcodec_send_packet(audio.get(), nullptr);
    drain(*audio, false);
    // Also the outcome for a video that ends before 1 s.
    if (atOneSecond.isNull()) {
        return failure("the video can\u2019t be read back");
    }

    const auto [corner, machine] = ExportCheck::samples(atOneSecond, QRectF(0, 0, 1080, 720));
    ToneDecoder decoder(sampleRate);
    QString text;
    // The text comes in two parts, first from the samples and then from finish(), and has to be
    // appended in that order.
    DecodedText::append(decoder.process(samples), text);
    DecodedText::append(decoder.finish(), text);
    return Reading{
        .frames = frames,
        .expectedFrames = expectedFrames,
        .msPerFrame = msPerFrame,
        .corner = corner,
        .machine = machine,
        .audio = text.trimmed(),
    };
}

} // namespace kestrune::ExportCheck
