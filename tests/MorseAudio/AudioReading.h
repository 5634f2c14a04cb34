/*
 * Reads an exported audio file back into float samples, so that tests can examine the sound
 * itself. readAudio opens the container, picks its best audio stream, then feeds packets to the
 * decoder and drains the frames after each one. After a successful open, success and failure leave
 * through the same cleanup at the end.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kestrune::testing {

// What a decoder reads back from an audio file: its first audio stream's first channel.
struct ReadAudio {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    // One value per sample frame, whatever the channel count says.
    std::vector<float> samples;
};

// Decodes the first audio stream with libavcodec, priming samples skipped as the file says.
// None when the file cannot be opened or decoded, or its samples are not float.
inline std::optional<ReadAudio> readAudio(const QString& path) {
    AVFormatContext* format = nullptr;
    // The explicit protocol keeps a path with a colon in it from being taken for some other
    // protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    // FFmpeg frees the context itself when opening fails, so returning here leaks nothing.
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    std::optional<ReadAudio> result;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* decoder =
        stream < 0 ? nullptr : avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    // Each step runs only if the one before it succeeded. If any fails, the result stays none.
    if (decoder != nullptr && (codec = avcodec_alloc_context3(decoder)) != nullptr &&
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        ReadAudio audio;
        audio.codec = decoder->name;
        audio.sampleRate = codec->sample_rate;
        audio.channels = codec->ch_layout.nb_channels;
        bool failed = false;
        // Takes frames until the decoder wants more input or has ended; both come back as negative
        // codes. One packet may give no frame or several.
        const auto drain = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                if (frame->format != AV_SAMPLE_FMT_FLTP && frame->format != AV_SAMPLE_FMT_FLT) {
                    failed = true;
                }
                const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                // Packed samples interleave the channels, so in stereo the first channel is at 0,
                // 2, 4. Planar data gives each channel its own plane, and plane 0 is read one by
                // one.
                const int step = frame->format == AV_SAMPLE_FMT_FLT ? audio.channels : 1;
                for (int i = 0; !failed && i < frame->nb_samples; ++i) {
                    audio.samples.push_back(data[i * step]);
                }
                av_frame_unref(frame);
            }
        };
        while (!failed && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(codec, packet) < 0) {
                failed = true;
            }
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input has ended. Without it, frames it still
        // holds would be missing from the end.
        avcodec_send_packet(codec, nullptr);
        drain();
        if (!failed) {
            result = std::move(audio);
        }
    }
    // These calls accept null pointers, so they also serve when no codec context was made.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

} // namespace kestrune::testing
