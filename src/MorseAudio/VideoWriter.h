#pragma once

#include "MorseCore/ExportProblem.h"
#include "MorseCore/VideoFormat.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kestrune {

// One picture for the video writer: width × height pixels, 4 bytes each in the order blue,
// green, red, alpha (premultiplied; a frame is opaque), rows `bytesPerLine` apart.
class VideoFrameBuffer {
public:
    VideoFrameBuffer(int width, int height);
    VideoFrameBuffer(const VideoFrameBuffer&) = delete;
    VideoFrameBuffer& operator=(const VideoFrameBuffer&) = delete;
    ~VideoFrameBuffer();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerLine() const { return m_bytesPerLine; }
    std::uint8_t* bits() { return m_bits; }
    const std::uint8_t* bits() const { return m_bits; }
    bool isNull() const { return m_bits == nullptr; }

private:
    int m_width;
    int m_height;
    int m_bytesPerLine;
    std::uint8_t* m_bits = nullptr;
};

// Pictures of one size, handed out and taken back when their last holder lets go, so that an
// export allocates a few pictures rather than one a frame. Any thread.
class VideoFramePool : public std::enable_shared_from_this<VideoFramePool> {
public:
    // Pictures kept for reuse; more in use at once are made and dropped.
    static constexpr std::size_t kept = 4;

    static std::shared_ptr<VideoFramePool> make(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // A picture of the pool's size, its pixels as the last holder left them; none when memory
    // runs out.
    std::shared_ptr<VideoFrameBuffer> take();

private:
    VideoFramePool(int width, int height)
        : m_width(width)
        , m_height(height) {}
    void giveBack(VideoFrameBuffer* buffer);

    int m_width;
    int m_height;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<VideoFrameBuffer>> m_free;
};

// Writes one MP4 file: H.264 (libx264, High profile) of BGRA pictures converted to BT.709
// limited-range 4:2:0 and tagged so, and mono AAC of float samples at 48 kHz. The file is
// written under a hidden scratch name beside `url` and renamed onto it only when complete.
// Audio is queued in chunks of 0.1 s and handed to the encoder as the pictures reach its time,
// so the two tracks interleave; the encoder's priming goes into an edit list so that sound and
// picture start together, and the index is moved to the front (fast start). One party at a time
// calls it, from any thread.
class VideoWriter {
public:
    static constexpr int fps = 30;
    static constexpr int sampleRate = 48000;
    static constexpr std::size_t chunkSamples = 4800;
    static constexpr int keyFrameInterval = 60;
    static constexpr std::int64_t squareBitRate = 6000000;
    static constexpr std::int64_t verticalBitRate = 8000000;
    // Audio is handed on up to this far ahead of the pictures, in seconds.
    static constexpr double audioAhead = 0.5;

    struct Chunk {
        std::vector<float> samples; // emptied once appended
        std::int64_t start = 0;     // the first sample's number at 48 kHz
    };

    // Run at the start of every video append; its failure ends the append.
    using BeforeAppend = std::function<std::expected<void, ExportProblem>(int frame)>;

    // init(url:format:): sets the file up and starts writing. Fails with cannotWrite.
    static std::expected<std::unique_ptr<VideoWriter>, ExportProblem>
    make(const QString& url, VideoFormat format, BeforeAppend beforeAppend = {});
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter(); // an unfinished file is cancelled

    static std::int64_t bitRate(VideoFormat format);

    const QString& url() const { return m_url; }
    VideoFormat format() const { return m_format; }
    // The scratch file written until `finish`.
    const QString& scratchURL() const { return m_scratch; }

    // BGRA pictures of the video's size.
    std::shared_ptr<VideoFramePool> pixelBufferPool() const { return m_pool; }

    // Queues the samples in 0.1 s chunks from sample `startFrame` on and feeds what the audio
    // side takes now. Nothing when empty or after closeAudio.
    std::expected<void, ExportProblem> appendAudio(std::span<const float> samples,
                                                   std::int64_t startFrame);
    // No more audio will come; a failure of the feed is dropped and the chunk stays queued.
    void closeAudio();
    // Encodes the picture as frame `frame`, presented at frame/30 s, then feeds the audio queue.
    std::expected<void, ExportProblem> appendVideo(const VideoFrameBuffer& buffer, int frame);
    // Ends both tracks, completes the file and moves it onto `url`.
    std::expected<void, ExportProblem> finish();
    // Stops writing and deletes what was written, the finished file too. Never fails.
    void cancel();

    const std::vector<Chunk>& pending() const { return m_pending; }
    std::size_t next() const { return m_next; }
    bool audioClosed() const { return m_audioClosed; }
    bool audioFinished() const { return m_audioFinished; }

private:
    struct Codec;

    VideoWriter(QString url, VideoFormat format, BeforeAppend beforeAppend);
    std::expected<void, ExportProblem> setUp();
    std::expected<void, ExportProblem> feedAudio();
    std::expected<void, ExportProblem> appendNow(std::span<const float> samples,
                                                 std::int64_t start);
    std::expected<void, ExportProblem> drainVideo(bool flushing);
    std::expected<void, ExportProblem> finishAudio();
    ExportProblem writeFailure() const;

    QString m_url;
    VideoFormat m_format;
    BeforeAppend m_beforeAppend;
    QString m_scratch;
    std::unique_ptr<Codec> m_codec;
    std::shared_ptr<VideoFramePool> m_pool;

    std::vector<Chunk> m_pending;
    std::size_t m_next = 0;
    bool m_audioClosed = false;
    bool m_audioFinished = false;
    // Samples handed to the encoder so far.
    std::int64_t m_audioSamples = 0;
    // The time up to which pictures have been handed to the encoder.
    double m_videoTime = 0;
    bool m_writing = false;
    bool m_finished = false;
};

} // namespace kestrune
