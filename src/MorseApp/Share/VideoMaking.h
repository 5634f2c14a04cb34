#pragma once

#include "MorseCore/ExportProblem.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/SoundSettings.h"
#include "MorseCore/VideoFormat.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace kestrune {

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

} // namespace kestrune
