#include "MorseAudio/AudioExport.h"

#include "MorseAudio/OfflineRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace kestrune {

namespace {

using Failure = AudioExport::Failure;

// An AAC encoder feeding an MPEG-4 audio file. Samples arrive in chunks of any length and are
// cut into the encoder's frames; the last, shorter frame is sent at close. Everything it holds
// is released on destruction, whether or not it was closed.
class M4aWriter {
public:
    M4aWriter() = default;
    M4aWriter(const M4aWriter&) = delete;
    M4aWriter& operator=(const M4aWriter&) = delete;

    ~M4aWriter() {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_codec);
        if (m_format != nullptr) {
            if (m_format->pb != nullptr) {
                avio_closep(&m_format->pb);
            }
            avformat_free_context(m_format);
        }
    }

    std::optional<Failure> open(const QString& path) {
        if (avformat_alloc_output_context2(&m_format, nullptr, "ipod", nullptr) < 0 ||
            m_format == nullptr) {
            return Failure::create;
        }
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (encoder == nullptr) {
            return Failure::create;
        }
        m_codec = avcodec_alloc_context3(encoder);
        if (m_codec == nullptr) {
            return Failure::create;
        }
        // One channel: planar and interleaved float lay the samples out alike, so the chunk is
        // copied as it is, with no resampler in between.
        m_codec->sample_fmt = sampleFormat(encoder);
        m_codec->sample_rate = static_cast<int>(AudioExport::sampleRate);
        av_channel_layout_default(&m_codec->ch_layout, 1);
        m_codec->bit_rate = AudioExport::bitRate;
        m_codec->time_base = AVRational{1, static_cast<int>(AudioExport::sampleRate)};
        if ((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // The fast coder encodes a keyed tone as well as the default one at this rate, in a
        // quarter of the time.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "aac_coder", "fast", 0);
        const int opened = avcodec_open2(m_codec, encoder, &options);
        av_dict_free(&options);
        if (opened < 0) {
            return Failure::create;
        }
        m_stream = avformat_new_stream(m_format, nullptr);
        if (m_stream == nullptr ||
            avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0) {
            return Failure::create;
        }
        m_stream->time_base = m_codec->time_base;

        // "file:" keeps a colon in the path from being read as a protocol name.
        const QByteArray url = "file:" + QFile::encodeName(path);
        if (avio_open(&m_format->pb, url.constData(), AVIO_FLAG_WRITE) < 0) {
            return Failure::create;
        }
        if (avformat_write_header(m_format, nullptr) < 0) {
            return Failure::write;
        }

        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (m_frame == nullptr || m_packet == nullptr) {
            return Failure::buffer;
        }
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = m_codec->sample_rate;
        m_frame->nb_samples = m_frameSize;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 ||
            av_frame_get_buffer(m_frame, 0) < 0) {
            return Failure::buffer;
        }
        return std::nullopt;
    }

    std::optional<Failure> append(std::span<const float> samples) {
        while (!samples.empty()) {
            if (m_filled == 0 && av_frame_make_writable(m_frame) < 0) {
                return Failure::buffer;
            }
            const auto take = std::min<std::size_t>(samples.size(), m_frameSize - m_filled);
            std::memcpy(reinterpret_cast<float*>(m_frame->data[0]) + m_filled, samples.data(),
                        take * sizeof(float));
            m_filled += static_cast<int>(take);
            samples = samples.subspan(take);
            if (m_filled == m_frameSize) {
                if (const auto failure = sendFrame()) {
                    return failure;
                }
            }
        }
        return std::nullopt;
    }

    // Sends the last frame, drains the encoder and completes the file.
    std::optional<Failure> close() {
        if (m_filled > 0) {
            if (const auto failure = sendFrame()) {
                return failure;
            }
        }
        if (const auto failure = encode(nullptr)) {
            return failure;
        }
        if (av_write_trailer(m_format) < 0 || m_format->pb->error < 0) {
            return Failure::write;
        }
        if (avio_closep(&m_format->pb) < 0) {
            return Failure::write;
        }
        return std::nullopt;
    }

private:
    static AVSampleFormat sampleFormat(const AVCodec* encoder) {
        if (encoder->sample_fmts == nullptr) {
            return AV_SAMPLE_FMT_FLTP;
        }
        for (const AVSampleFormat* format = encoder->sample_fmts; *format != AV_SAMPLE_FMT_NONE;
             ++format) {
            if (*format == AV_SAMPLE_FMT_FLTP || *format == AV_SAMPLE_FMT_FLT) {
                return *format;
            }
        }
        return AV_SAMPLE_FMT_FLTP;
    }

    std::optional<Failure> sendFrame() {
        m_frame->nb_samples = m_filled;
        m_frame->pts = m_pts;
        m_pts += m_filled;
        m_filled = 0;
        return encode(m_frame);
    }

    std::optional<Failure> encode(const AVFrame* frame) {
        if (avcodec_send_frame(m_codec, frame) < 0) {
            return Failure::write;
        }
        for (;;) {
            const int received = avcodec_receive_packet(m_codec, m_packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return std::nullopt;
            }
            if (received < 0) {
                return Failure::write;
            }
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            const int written = av_interleaved_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (written < 0) {
                return Failure::write;
            }
        }
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_frameSize = 0;
    int m_filled = 0;
    std::int64_t m_pts = 0;
};

// Writes the scratch file whole; on failure the caller removes it.
std::optional<Failure> writeScratch(const SessionTape& tape, const SoundSettings& settings,
                                    const QString& scratch, std::int64_t total,
                                    const std::function<void(double)>& progress) {
    M4aWriter writer;
    if (const auto failure = writer.open(scratch)) {
        return failure;
    }
    std::int64_t written = 0;
    const auto rendered = OfflineRender::renderBlocks(
        tape, AudioExport::settings(settings), AudioExport::sampleRate, AudioExport::lead,
        AudioExport::chunkFrames,
        [&](std::span<const float> chunk) -> std::expected<void, Failure> {
            if (const auto failure = writer.append(chunk)) {
                return std::unexpected(*failure);
            }
            written += static_cast<std::int64_t>(chunk.size());
            if (progress) {
                progress(std::min(static_cast<double>(written) / static_cast<double>(total), 1.0));
            }
            return {};
        });
    if (!rendered) {
        return rendered.error();
    }
    return writer.close();
}

} // namespace

SoundSettings AudioExport::settings(const SoundSettings& user) {
    return SoundSettings(user.pitch(), 1.0, false);
}

QString AudioExport::partialURL(const QString& target) {
    const QFileInfo info(target);
    return QDir(info.path())
        .filePath(QStringLiteral(".") + info.completeBaseName() + QStringLiteral("-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces) +
                  QStringLiteral(".partial.m4a"));
}

std::expected<void, AudioExport::Failure>
AudioExport::writeM4A(const SessionTape& tape, const SoundSettings& settings, const QString& target,
                      const std::function<void(double)>& progress) {
    if (tape.isEmpty()) {
        return std::unexpected(Failure::emptyTape);
    }
    const std::int64_t total =
        std::max<std::int64_t>(OfflineRender::replayFrames(tape, lead, sampleRate), 1);
    const QString scratch = partialURL(target);

    std::optional<Failure> failure = writeScratch(tape, settings, scratch, total, progress);
    if (!failure) {
        // rename() replaces an existing file in one step, so the target is never half written.
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(scratch).toStdString()),
                                std::filesystem::path(QFile::encodeName(target).toStdString()),
                                error);
        if (error) {
            failure = Failure::move;
        }
    }
    if (failure) {
        QFile::remove(scratch);
        return std::unexpected(*failure);
    }
    return {};
}

const char* describe(AudioExport::Failure failure) {
    switch (failure) {
    case AudioExport::Failure::emptyTape:
        return "the tape has no marks";
    case AudioExport::Failure::buffer:
        return "a sample buffer for the file could not be made";
    case AudioExport::Failure::create:
        return "the audio file could not be created";
    case AudioExport::Failure::write:
        return "the audio file could not be written";
    case AudioExport::Failure::move:
        return "the audio file could not be moved into place";
    }
    return "audio export failed";
}

} // namespace kestrune
