/*
 * Encodes pictures and sound into one MP4 through FFmpeg. Setup opens both encoders, creates both
 * streams and the colour converter, and only then opens the scratch file and writes its header,
 * which has to precede every packet. From there each picture is converted, encoded and muxed, and
 * moves a video clock forward that decides how much queued audio may follow. Finishing flushes the
 * video, then the remaining audio, writes the trailer, closes the file and renames it onto the
 * target. Cancelling, also done by the destructor of an unfinished writer, closes and deletes the
 * scratch file.
 */
#include "MorseAudio/VideoWriter.h"

#include "MorseAudio/AacEncoder.h"
#include "MorseAudio/EncoderLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

namespace kestrune {

namespace {

// The text tells how far an export got: preparing encoders and converter, opening the file and
// writing its header, or anything after that.
const QString setUpText = QStringLiteral("The video can’t be set up.");
const QString startText = QStringLiteral("The video can’t be started.");
const QString writeText = QStringLiteral("The video can’t be written.");

// Rows start on this many bytes, which the converter's vector code likes.
constexpr int rowAlignment = 64;

} // namespace

// Negative sizes count as zero. The row length is rounded up to a multiple of 64: a width of 100
// needs 400 bytes, and (400 + 63) / 64 * 64 gives 448.
VideoFrameBuffer::VideoFrameBuffer(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_bytesPerLine((m_width * 4 + rowAlignment - 1) / rowAlignment * rowAlignment) {
    // Widened before multiplying, so that the product is not formed in int. An empty size
    // allocates nothing and leaves the buffer null, just as a failed allocation does.
    const std::size_t size = static_cast<std::size_t>(m_bytesPerLine) * m_height;
    if (size > 0) {
        m_bits = static_cast<std::uint8_t*>(av_malloc(size));
    }
}

VideoFrameBuffer::~VideoFrameBuffer() {
    av_free(m_bits);
}

// The pool has to live in a shared_ptr, because take() calls weak_from_this(). The constructor is
// private, which rules out make_shared.
std::shared_ptr<VideoFramePool> VideoFramePool::make(int width, int height) {
    return std::shared_ptr<VideoFramePool>(new VideoFramePool(width, height));
}

// Reuses the picture given back last, or allocates one when none is free. The lock covers just the
// free list, so an allocation does not hold up other threads.
std::shared_ptr<VideoFrameBuffer> VideoFramePool::take() {
    std::unique_ptr<VideoFrameBuffer> buffer;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            buffer = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    if (!buffer) {
        buffer = std::make_unique<VideoFrameBuffer>(m_width, m_height);
        if (buffer->isNull()) {
            return nullptr;
        }
    }
    // The deleter holds the pool weakly, so a picture still in use does not keep the pool alive.
    // If the pool has gone by the time the last holder lets go, the picture is deleted instead of
    // returned.
    const std::weak_ptr<VideoFramePool> pool = weak_from_this();
    return std::shared_ptr<VideoFrameBuffer>(buffer.release(), [pool](VideoFrameBuffer* held) {
        if (const auto owner = pool.lock()) {
            owner->giveBack(held);
        } else {
            delete held;
        }
    });
}

void VideoFramePool::giveBack(VideoFrameBuffer* buffer) {
    // Declared before the lock and so destroyed after it: when the list already holds four
    // pictures, the fifth is freed with the mutex released.
    std::unique_ptr<VideoFrameBuffer> owned(buffer);
    const std::lock_guard lock(m_mutex);
    if (m_free.size() < kept) {
        m_free.push_back(std::move(owned));
    }
}

// The FFmpeg side of a writer, released on destruction.
struct VideoWriter::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AacEncoder audio;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;

    // Runs after a half-completed setup too, where some pointers are still null; the FFmpeg free
    // functions used here accept that. The file is closed before its context is freed, since
    // avformat_free_context does not close pb.
    ~Codec() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        sws_freeContext(scaler);
        avcodec_free_context(&video);
        closeFile();
        avformat_free_context(format);
    }

    void closeFile() {
        if (format != nullptr && format->pb != nullptr) {
            avio_closep(&format->pb);
        }
    }

    // Writes are buffered, so a full disk may show up only in pb->error and not in the result of
    // the call that caused it. Needs a non-null format.
    bool fileFailed() const { return format->pb == nullptr || format->pb->error < 0; }

    // Converts the packet's times from the encoder's units to the stream's. The stream's time base
    // is read at each call because avformat_write_header may replace the one set up: if it chose
    // 1/15360, time 3 in units of 1/30 becomes 1536. The muxer takes over the packet's data.
    bool write(AVPacket& out, AVRational from, AVStream* stream) {
        av_packet_rescale_ts(&out, from, stream->time_base);
        out.stream_index = stream->index;
        return av_interleaved_write_frame(format, &out) >= 0 && !fileFailed();
    }
};

std::int64_t VideoWriter::bitRate(VideoFormat format) {
    return format == VideoFormat::square ? squareBitRate : verticalBitRate;
}

VideoWriter::VideoWriter(QString url, VideoFormat format, BeforeAppend beforeAppend)
    : m_url(std::move(url))
    , m_format(format)
    , m_beforeAppend(std::move(beforeAppend)) {
    // A hidden name of its own beside the target, so that the target is never half written.
    const QFileInfo info(m_url);
    // For "clip.final.mp4" this gives ".clip.final-", a fresh UUID and ".partial.mp4". Staying in
    // the target's folder keeps the final rename within one file system, and the UUID keeps two
    // exports to the same target apart.
    m_scratch = QDir(info.path())
                    .filePath(QStringLiteral(".") + info.completeBaseName() + QStringLiteral("-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) +
                              QStringLiteral(".partial.mp4"));
}

VideoWriter::~VideoWriter() {
    if (!m_finished) {
        cancel();
    }
}

std::expected<std::unique_ptr<VideoWriter>, ExportProblem>
VideoWriter::make(const QString& url, VideoFormat format, BeforeAppend beforeAppend) {
    std::unique_ptr<VideoWriter> writer(new VideoWriter(url, format, std::move(beforeAppend)));
    if (auto started = writer->setUp(); !started) {
        writer->cancel();
        return std::unexpected(started.error());
    }
    return writer;
}

// The order matters: the encoders are opened before their parameters are copied to the streams,
// and both streams exist before the header is written. The file is opened last, so that an earlier
// failure leaves nothing on disk.
std::expected<void, ExportProblem> VideoWriter::setUp() {
    const PixelSize size = pixelSize(m_format);
    m_codec = std::make_unique<Codec>();
    Codec& c = *m_codec;
    // "file:" keeps a colon in the path from being read as a protocol name; the muxer reopens
    // the file by this name to move the index to the front.
    const QByteArray scratch = "file:" + QFile::encodeName(m_scratch);
    if (avformat_alloc_output_context2(&c.format, nullptr, "mp4", scratch.constData()) < 0 ||
        c.format == nullptr) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    // MP4 keeps the codec parameters in its header rather than in the packets. Both encoders must
    // know this before they are opened.
    const bool globalHeader = (c.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    // Asked for by name because the preset and x264-params options below belong to this encoder.
    // The result is null when the FFmpeg build lacks it.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    c.video = h264 != nullptr ? avcodec_alloc_context3(h264) : nullptr;
    if (c.video == nullptr) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    c.video->width = size.width;
    c.video->height = size.height;
    c.video->pix_fmt = AV_PIX_FMT_YUV420P;
    c.video->time_base = AVRational{1, fps};
    c.video->framerate = AVRational{fps, 1};
    c.video->sample_aspect_ratio = AVRational{1, 1};
    c.video->gop_size = keyFrameInterval;
    // The average alone lets x264 overshoot a short clip by half again. A buffer of half a
    // second at the cap that starts nearly empty holds even the clip of the export check to it.
    c.video->bit_rate = bitRate(m_format);
    c.video->rc_max_rate = bitRate(m_format);
    // For the square format this is 3,000,000 bits, of which 300,000 count as filled at the start.
    c.video->rc_buffer_size = static_cast<int>(bitRate(m_format) / 2);
    c.video->rc_initial_buffer_occupancy = c.video->rc_buffer_size / 10;
    c.video->color_primaries = AVCOL_PRI_BT709;
    c.video->color_trc = AVCOL_TRC_BT709;
    c.video->colorspace = AVCOL_SPC_BT709;
    c.video->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader) {
        c.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", "high", 0);
    // The machine's pictures change little from frame to frame: the fast presets lose nothing
    // visible at these rates and keep the encoder well ahead of the page.
    av_dict_set(&options, "preset", "veryfast", 0);
    // x264's statistics and notes go through FFmpeg's log: x264 makes none FFmpeg would drop.
    av_dict_set(&options, "x264-params", EncoderLog::x264Params(av_log_get_level()), 0);
    const int opened = avcodec_open2(c.video, h264, &options);
    // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed before the
    // result is tested, on success and failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    // The audio encoder's calls report failure with a result that tests true, the reverse of the
    // bool returned by Codec::write.
    if (c.audio.open(globalHeader)) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }

    c.videoStream = avformat_new_stream(c.format, nullptr);
    if (c.videoStream == nullptr ||
        avcodec_parameters_from_context(c.videoStream->codecpar, c.video) < 0) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    c.videoStream->time_base = c.video->time_base;
    c.videoStream->avg_frame_rate = c.video->framerate;
    c.audioStream = avformat_new_stream(c.format, nullptr);
    if (c.audioStream == nullptr ||
        avcodec_parameters_from_context(c.audioStream->codecpar, c.audio.context()) < 0) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    c.audioStream->time_base = c.audio.context()->time_base;

    // BGRA is full-range sRGB; the video is BT.709 in limited range. Left alone, the converter
    // would use the BT.601 matrix.
    c.scaler = sws_getContext(size.width, size.height, AV_PIX_FMT_BGRA, size.width, size.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    c.picture = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (c.scaler == nullptr || c.picture == nullptr || c.packet == nullptr) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the source as full range and the 0 the output as limited. Brightness stays at 0;
    // contrast and saturation are 16.16 fixed point, where 1 << 16 means 1.0.
    if (sws_setColorspaceDetails(c.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    c.picture->format = AV_PIX_FMT_YUV420P;
    c.picture->width = size.width;
    c.picture->height = size.height;
    c.picture->color_primaries = AVCOL_PRI_BT709;
    c.picture->color_trc = AVCOL_TRC_BT709;
    c.picture->colorspace = AVCOL_SPC_BT709;
    c.picture->color_range = AVCOL_RANGE_MPEG;
    // Allocates by the format, width and height set above, so those have to come first. This one
    // picture is reused for every frame.
    if (av_frame_get_buffer(c.picture, 0) < 0) {
        return std::unexpected(ExportProblem::cannotWrite(setUpText));
    }
    m_pool = VideoFramePool::make(size.width, size.height);

    if (avio_open(&c.format->pb, scratch.constData(), AVIO_FLAG_WRITE) < 0) {
        return std::unexpected(ExportProblem::cannotWrite(startText));
    }
    m_writing = true;
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    const int header = avformat_write_header(c.format, &muxing);
    av_dict_free(&muxing);
    if (header < 0 || c.fileFailed()) {
        return std::unexpected(ExportProblem::cannotWrite(startText));
    }
    return {};
}

ExportProblem VideoWriter::writeFailure() const {
    return ExportProblem::cannotWrite(writeText);
}

std::expected<void, ExportProblem> VideoWriter::appendAudio(std::span<const float> samples,
                                                            std::int64_t startFrame) {
    if (samples.empty() || m_audioClosed) {
        return {};
    }
    // 10,000 samples from 48,000 on become chunks of 4800, 4800 and 400 that start at 48,000,
    // 52,800 and 57,600. They are copied, as the caller's span need not outlive the call.
    for (std::size_t offset = 0; offset < samples.size(); offset += chunkSamples) {
        const auto piece = samples.subspan(offset, std::min(chunkSamples, samples.size() - offset));
        m_pending.push_back({std::vector<float>(piece.begin(), piece.end()),
                             startFrame + static_cast<std::int64_t>(offset)});
    }
    return feedAudio();
}

void VideoWriter::closeAudio() {
    // With the queue already empty the feed flushes the audio encoder at once; otherwise a later
    // appendVideo or finish does so after the last chunk.
    m_audioClosed = true;
    (void)feedAudio();
}

std::expected<void, ExportProblem> VideoWriter::feedAudio() {
    if (!m_writing) {
        return std::unexpected(writeFailure());
    }
    // The audio side takes a chunk once the pictures are within reach of its time, so that the
    // file interleaves the two tracks without holding the whole sound in the muxer.
    const auto ready = [this] {
        // Before the first picture the limit is 0.5 s, which lets through the chunks starting at 0
        // to 0.4 s. The one at exactly 0.5 s waits until frame 0 moves the limit to about 0.533 s.
        return static_cast<double>(m_pending[m_next].start) / sampleRate < m_videoTime + audioAhead;
    };
    while (m_next < m_pending.size() && ready()) {
        Chunk& chunk = m_pending[m_next];
        if (auto appended = appendNow(chunk.samples, chunk.start); !appended) {
            return appended;
        }
        // Frees the samples but keeps the entry, because m_next indexes the whole queue. A failure
        // above returns before m_next moves.
        chunk.samples = {};
        ++m_next;
    }
    // Later appendVideo calls and finish come through here again; the flag lets the flush start
    // only once.
    if (m_audioClosed && m_next == m_pending.size() && !m_audioFinished) {
        m_audioFinished = true;
        return finishAudio();
    }
    return {};
}

std::expected<void, ExportProblem> VideoWriter::appendNow(std::span<const float> samples,
                                                          std::int64_t start) {
    Codec& c = *m_codec;
    const auto sink = [&c](AVPacket& packet) {
        return c.write(packet, c.audio.context()->time_base, c.audioStream);
    };
    // A chunk that starts later than the sound so far leaves silence between; one that would
    // start earlier cannot be placed.
    if (start < m_audioSamples) {
        return std::unexpected(writeFailure());
    }
    static constexpr std::array<float, 1024> silence{};
    // With 4800 samples written and a chunk starting at 7300, the gap of 2500 is filled in steps
    // of 1024, 1024 and 452. Silence counts in m_audioSamples like sound, which keeps that number
    // equal to the position on the timeline.
    while (m_audioSamples < start) {
        const auto gap = std::min<std::int64_t>(start - m_audioSamples, silence.size());
        if (c.audio.append(std::span(silence).first(static_cast<std::size_t>(gap)), sink)) {
            return std::unexpected(writeFailure());
        }
        m_audioSamples += gap;
    }
    if (c.audio.append(samples, sink)) {
        return std::unexpected(writeFailure());
    }
    m_audioSamples += static_cast<std::int64_t>(samples.size());
    return {};
}

std::expected<void, ExportProblem> VideoWriter::finishAudio() {
    Codec& c = *m_codec;
    if (c.audio.flush([&c](AVPacket& packet) {
            return c.write(packet, c.audio.context()->time_base, c.audioStream);
        })) {
        return std::unexpected(writeFailure());
    }
    return {};
}

// Sends one picture, or null to begin the flush, then writes out every packet that is ready. The
// encoder may hold pictures back, so one call can yield no packet or several. EAGAIN means it
// wants more input, EOF that the flush is complete. Emptying it each time keeps it ready to accept
// the next picture.
std::expected<void, ExportProblem> VideoWriter::drainVideo(bool flushing) {
    Codec& c = *m_codec;
    if (avcodec_send_frame(c.video, flushing ? nullptr : c.picture) < 0) {
        return std::unexpected(writeFailure());
    }
    for (;;) {
        const int received = avcodec_receive_packet(c.video, c.packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return {};
        }
        if (received < 0) {
            return std::unexpected(writeFailure());
        }
        const bool written = c.write(*c.packet, c.video->time_base, c.videoStream);
        av_packet_unref(c.packet);
        if (!written) {
            return std::unexpected(writeFailure());
        }
    }
}

std::expected<void, ExportProblem> VideoWriter::appendVideo(const VideoFrameBuffer& buffer,
                                                            int frame) {
    // Runs ahead of the checks below, so it also sees frames that they go on to refuse.
    if (m_beforeAppend) {
        if (auto allowed = m_beforeAppend(frame); !allowed) {
            return allowed;
        }
    }
    if (!m_writing || buffer.isNull() || buffer.width() != m_pool->width() ||
        buffer.height() != m_pool->height() || frame < 0) {
        return std::unexpected(writeFailure());
    }
    Codec& c = *m_codec;
    // The encoder may still hold a reference to the previous picture's memory. This gives the
    // frame fresh memory in that case, so that converting the next picture does not alter one
    // waiting to be encoded.
    if (av_frame_make_writable(c.picture) < 0) {
        return std::unexpected(writeFailure());
    }
    const std::uint8_t* source[] = {buffer.bits()};
    const int stride[] = {buffer.bytesPerLine()};
    if (sws_scale(c.scaler, source, stride, 0, buffer.height(), c.picture->data,
                  c.picture->linesize) != buffer.height()) {
        return std::unexpected(writeFailure());
    }
    // Counted in the encoder's time base of 1/30 s, so frame 45 is shown at 1.5 s.
    c.picture->pts = frame;
    if (auto encoded = drainVideo(false); !encoded) {
        return encoded;
    }
    // A picture covers the time up to its end, hence the + 1: after frame 14 the clock stands at
    // 0.5 s and chunks starting before 1.0 s may go. The maximum keeps the clock from running
    // backwards.
    m_videoTime = std::max(m_videoTime, static_cast<double>(frame + 1) / fps);
    return feedAudio();
}

std::expected<void, ExportProblem> VideoWriter::finish() {
    if (!m_writing) {
        return std::unexpected(writeFailure());
    }
    // Set directly instead of through closeAudio, which would drop a failure; the feed below
    // reports it.
    m_audioClosed = true;
    if (auto flushed = drainVideo(true); !flushed) {
        return flushed;
    }
    // No more pictures will come to move the clock, so every queued chunk now counts as due.
    m_videoTime = std::numeric_limits<double>::infinity();
    if (auto fed = feedAudio(); !fed) {
        return fed;
    }
    Codec& c = *m_codec;
    // The trailer writes the index and, for fast start, moves it to the front. Closing writes out
    // what is still buffered, so its result counts as well, and it has to happen before the
    // rename.
    if (av_write_trailer(c.format) < 0 || c.fileFailed() || avio_closep(&c.format->pb) < 0) {
        return std::unexpected(writeFailure());
    }
    m_writing = false;
    // rename() replaces an existing file in one step.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_scratch).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_url).toStdString()), error);
    if (error) {
        return std::unexpected(writeFailure());
    }
    // Set only after the rename. Until then the destructor treats the export as unfinished and
    // deletes the scratch file.
    m_finished = true;
    return {};
}

// Closes the file before deleting it. After a successful finish the scratch name no longer exists,
// and the file at the target is removed instead. Clearing m_finished keeps a second call from
// deleting whatever is there by then.
void VideoWriter::cancel() {
    m_writing = false;
    if (m_codec) {
        m_codec->closeFile();
    }
    QFile::remove(m_scratch);
    if (m_finished) {
        QFile::remove(m_url);
        m_finished = false;
    }
}

} // namespace kestrune
