#pragma once

#include "MorseCore/ExportProblem.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/SoundSettings.h"
#include "MorseCore/VideoFormat.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class FrameSource;
class VideoExport;

// What sharing needs of the video export: make one video of a tape, reporting progress, and
// cancel it. Main thread; the progress and the completion come on the main thread.
class VideoMaking {
public:
    struct Made {
        QString file;
        bool truncated = false; // the video shows only the tape's first 30 seconds
    };
    using Progress = std::function<void(double fraction)>;
    using Done = std::function<void(std::expected<Made, ExportProblem>)>;

    virtual ~VideoMaking() = default;

    virtual void make(const SessionTape& tape, VideoFormat format, const QString& finish,
                      const SoundSettings& sound, const QString& to, Progress progress,
                      Done done) = 0;
    // Ends the export under way (it then fails as cancelled), or the next one to start.
    virtual void cancel() = 0;
};

// Stands in while this build makes no videos: every video fails at the next turn of the event
// loop as one that cannot be written, so the user hears that the video can't be made.
class NoVideoMaking final : public VideoMaking {
public:
    void make(const SessionTape& tape, VideoFormat format, const QString& finish,
              const SoundSettings& sound, const QString& to, Progress progress, Done done) override;
    void cancel() override;

private:
    struct State {
        bool cancelled = false; // asked before the next export
        bool running = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Makes videos with the video export over a frame source of its own (an off-screen machine page,
// kept apart from the one that draws stills, so a still never waits for a video).
class ExportedVideoMaking final : public VideoMaking {
public:
    // `frameLimit` caps the frames of every video (the export check's short one).
    explicit ExportedVideoMaking(std::unique_ptr<FrameSource> source,
                                 std::optional<int> frameLimit = std::nullopt);
    ~ExportedVideoMaking() override;

    void make(const SessionTape& tape, VideoFormat format, const QString& finish,
              const SoundSettings& sound, const QString& to, Progress progress, Done done) override;
    void cancel() override;

private:
    std::unique_ptr<FrameSource> m_source;
    std::unique_ptr<VideoExport> m_export;
};

} // namespace kestrune
