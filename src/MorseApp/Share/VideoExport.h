#pragma once

#include "MorseApp/Share/VideoCardDrawing.h"
#include "MorseAudio/VideoWriter.h"
#include "MorseCore/ExportProblem.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/SoundSettings.h"
#include "MorseCore/VideoFormat.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class FrameSource;
class WorkerQueue;

// Turns a session tape into a square or vertical MP4: the frame source replays the tape off
// screen and draws a picture every 1/30 s, each picture is composed with the caption, the
// wordmark and the end card, the tape's sound is rendered once and laid under them, and the
// writer encodes the file. Main thread; it never waits there: the writer's set-up, the soundtrack,
// the composing and the encoding run on one worker thread of its own, at most three frames in
// flight, in order; the main thread only asks the source for pictures.
class VideoExport final : public QObject {
    Q_OBJECT

public:
    static constexpr int sampleRate = 48000;
    static constexpr int samplesPerFrame = sampleRate / 30;
    static constexpr std::int64_t renderBlock = 48000;
    static constexpr int maxInFlight = 3;
    static constexpr int requestsPerFrame = 2;

    struct Result {
        QString url;
        bool truncated = false; // the tape was cut to the longest video
        friend bool operator==(const Result&, const Result&) = default;
    };

    using MakeWriter = std::function<std::expected<std::shared_ptr<VideoWriter>, ExportProblem>(
        const QString& url, VideoFormat format)>;
    using Progress = std::function<void(double)>;
    using Made = std::function<void(std::expected<Result, ExportProblem>)>;

    // Run on the worker just before each frame is drawn.
    using Compose = std::function<void()>;

    // `source` outlives the export; `makeWriter` defaults to the FFmpeg writer and is called on
    // the worker, as is everything the writer does, and so is `onCompose`.
    explicit VideoExport(FrameSource& source, MakeWriter makeWriter = {}, Compose onCompose = {},
                         QObject* parent = nullptr);
    ~VideoExport() override;

    // Writes the video of `tape` in `format` with the machine's `finish` and the user's pitch
    // to the file `to`. `progress` runs on the main thread, from 0 to 1; `done` once, on the
    // main thread (at once, within the call, for a failure known before anything starts). One
    // export at a time. On any failure, a cancel included, no file is left at `to`.
    void make(const SessionTape& tape, VideoFormat format, const QString& finish,
              const SoundSettings& sound, const QString& to, Progress progress, Made done);
    // Ends the running export with `cancelled`, or the next one at once when none runs.
    void cancel();

    bool isRunning() const { return m_running; }

    // Caps the number of frames (the export check's short video); none in the share flow.
    std::optional<int> frameLimit;

private:
    struct Run;

    void soundtrackQueued(const std::shared_ptr<Run>& run, std::optional<ExportProblem> problem);
    void loaded(const std::shared_ptr<Run>& run, bool succeeded);
    void pump(const std::shared_ptr<Run>& run);
    void request(const std::shared_ptr<Run>& run, int attempt);
    void pictured(const std::shared_ptr<Run>& run, int attempt, std::optional<QImage> picture);
    void composed(const std::shared_ptr<Run>& run, int frame,
                  std::expected<void, ExportProblem> result);
    void finished(const std::shared_ptr<Run>& run, std::expected<void, ExportProblem> result);
    void fail(const std::shared_ptr<Run>& run, ExportProblem problem);
    // Ends the export: the source closed, the flags cleared, `done` called.
    void end(const std::shared_ptr<Run>& run, std::expected<Result, ExportProblem> result);
    // Runs `work` on the main thread later, unless this export is gone.
    void later(std::function<void()> work);
    bool current(const std::shared_ptr<Run>& run) const;

    FrameSource& m_source;
    MakeWriter m_makeWriter;
    Compose m_onCompose;
    bool m_cancelled = false;
    bool m_running = false;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<WorkerQueue> m_worker;
};

} // namespace kestrune
