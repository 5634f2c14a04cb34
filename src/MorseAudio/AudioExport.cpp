/*
 * Renders a session tape to an M4A file by way of a scratch file beside the target. writeM4A()
 * checks the tape, works out the expected length and calls writeScratch(), where rendered chunks
 * pass through M4aWriter into the AAC encoder, whose packets come back through a sink to the
 * muxer. The finished scratch file is renamed over the target. Any failure on the way removes the
 * scratch file and leaves the target as it was.
 */
#include "MorseAudio/AudioExport.h"

#include "MorseAudio/AacEncoder.h"
#include "MorseAudio/OfflineRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <optional>

namespace kestrune {

namespace {

using Failure = AudioExport::Failure;

Failure failureOf(AacEncoder::Fault fault) {
    switch (fault) {
    case AacEncoder::Fault::create:
        return Failure::create;
    case AacEncoder::Fault::buffer:
        return Failure::buffer;
    case AacEncoder::Fault::write:
        return Failure::write;
    }
    return Failure::write;
}

// The AAC encoder feeding an MPEG-4 audio file. Everything it holds is released on destruction,
// whether or not it was closed.
class M4aWriter {
public:
    M4aWriter() = default;
    M4aWriter(const M4aWriter&) = delete;
    M4aWriter& operator=(const M4aWriter&) = delete;

    // Freeing the context does not close its file, so that is done first. After a successful
    // close() the pointer is already null and the step is skipped.
    ~M4aWriter() {
        if (m_format != nullptr) {
            if (m_format->pb != nullptr) {
                avio_closep(&m_format->pb);
            }
            avformat_free_context(m_format);
        }
    }

    // The order matters: the muxer's flags decide how the encoder is opened, the stream copies the
    // opened encoder's parameters, and the header needs both the stream and the open file.
    std::optional<Failure> open(const QString& path) {
        // "file:" keeps a colon in the path from being read as a protocol name. The muxer is
        // given the name too: it reads its extension, .m4a, to know the file is meant for it.
        const QByteArray url = "file:" + QFile::encodeName(path);
        if (avformat_alloc_output_context2(&m_format, nullptr, "ipod", url.constData()) < 0 ||
            m_format == nullptr) {
            return Failure::create;
        }
        if (const auto fault =
                m_encoder.open((m_format->oformat->flags & AVFMT_GLOBALHEADER) != 0)) {
            return failureOf(*fault);
        }
        m_stream = avformat_new_stream(m_format, nullptr);
        if (m_stream == nullptr ||
            avcodec_parameters_from_context(m_stream->codecpar, m_encoder.context()) < 0) {
            return Failure::create;
        }
        // Only a request: writing the header may choose another time base, which is why sink()
        // rescales each packet.
        m_stream->time_base = m_encoder.context()->time_base;

        if (avio_open(&m_format->pb, url.constData(), AVIO_FLAG_WRITE) < 0) {
            return Failure::create;
        }
        if (avformat_write_header(m_format, nullptr) < 0) {
            return Failure::write;
        }
        return std::nullopt;
    }

    std::optional<Failure> append(std::span<const float> samples) {
        if (const auto fault = m_encoder.append(samples, sink())) {
            return failureOf(*fault);
        }
        return std::nullopt;
    }

    // Sends the last frame, drains the encoder and completes the file.
    std::optional<Failure> close() {
        if (const auto fault = m_encoder.flush(sink())) {
            return failureOf(*fault);
        }
        // The I/O context keeps an error from an earlier buffered write, so it is checked even
        // when the trailer itself reports success.
        if (av_write_trailer(m_format) < 0 || m_format->pb->error < 0) {
            return Failure::write;
        }
        // Closing writes out what is still buffered and can fail as well, for instance on a full
        // disk.
        if (avio_closep(&m_format->pb) < 0) {
            return Failure::write;
        }
        return std::nullopt;
    }

private:
    AacEncoder::PacketSink sink() {
        // Reads the stream's time base at each call, after the header has settled it. The muxer
        // takes over the packet's reference, so the encoder's own unref afterwards finds it blank.
        // The lambda holds `this`, so it must not outlive the writer.
        return [this](AVPacket& packet) {
            av_packet_rescale_ts(&packet, m_encoder.context()->time_base, m_stream->time_base);
            packet.stream_index = m_stream->index;
            return av_interleaved_write_frame(m_format, &packet) >= 0;
        };
    }

    AVFormatContext* m_format = nullptr;
    AacEncoder m_encoder;
    AVStream* m_stream = nullptr;
};

// Writes the scratch file whole; on failure the caller removes it.
std::optional<Failure> writeScratch(const SessionTape& tape, const SoundSettings& settings,
                                    const QString& scratch, std::int64_t total,
                                    const std::function<void(double)>& progress) {
    // Destroyed on return, so the file is closed before the caller renames or removes it.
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
                // With a total of 96,000 frames, 24,000 written reports 0.25; the cap keeps a
                // render longer than expected from passing 1.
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

// Takes just the pitch from the user's settings; the other two values are fixed, so an export does
// not vary with them.
SoundSettings AudioExport::settings(const SoundSettings& user) {
    return SoundSettings(user.pitch(), 1.0, false);
}

// Stays in the target's directory because a rename cannot cross file systems. "take.one.m4a"
// becomes ".take.one-<uuid>.partial.m4a"; the fresh UUID keeps two exports to one target from
// sharing a scratch file.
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
    // At least 1, since progress divides by it.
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
    // Reached by a failed write and a failed move alike. The scratch file may not exist if opening
    // failed; remove() then just returns false, which is ignored.
    if (failure) {
        QFile::remove(scratch);
        return std::unexpected(*failure);
    }
    return {};
}

// The texts are literals, so the pointer stays valid and needs no freeing. The last return serves
// a value outside the enum.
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
