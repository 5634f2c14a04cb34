/*
 * Answers requests for a video in two ways. One makes none: it posts a refusal to the main queue,
 * so the caller hears back after make() has returned. The other owns a frame source and a
 * VideoExport that works on it, passes each call on and turns the export's result into the one
 * sharing expects.
 */
#include "MorseApp/Share/VideoMaking.h"

#include "MorseCore/MainQueue.h"
#include "MorseApp/Share/VideoExport.h"
#include "MorseMachine/Export/FrameSource.h"

namespace kestrune {

void NoVideoMaking::make(const SessionTape&, VideoFormat, const QString&, const SoundSettings&,
                         const QString&, Progress, Done done) {
    const bool cancelled = std::exchange(m_state->cancelled, false);
    m_state->running = true;
    // The answer holds the state, not this object, so it still arrives when the object has gone by
    // then.
    MainQueue::post([state = m_state, done = std::move(done), cancelled] {
        // Either cancel counts: one made before make(), taken above, or one made while this answer
        // waited. Both are used up, so neither reaches the next video.
        const bool stopped = cancelled || std::exchange(state->cancelled, false);
        state->running = false;
        done(std::unexpected(
            stopped ? ExportProblem::cancelled()
                    : ExportProblem::cannotWrite(QStringLiteral("this build makes no videos"))));
    });
}

void NoVideoMaking::cancel() {
    m_state->cancelled = true;
}

ExportedVideoMaking::ExportedVideoMaking(std::unique_ptr<FrameSource> source,
                                         std::optional<int> frameLimit)
    : m_source(std::move(source))
    , m_export(std::make_unique<VideoExport>(*m_source)) {
    m_export->frameLimit = frameLimit;
}

ExportedVideoMaking::~ExportedVideoMaking() {
    // The export lets go of the source before the source goes.
    m_export.reset();
}

void ExportedVideoMaking::make(const SessionTape& tape, VideoFormat format, const QString& finish,
                               const SoundSettings& sound, const QString& to, Progress progress,
                               Done done) {
    m_export->make(
        tape, format, finish, sound, to, std::move(progress),
        [done = std::move(done)](std::expected<VideoExport::Result, ExportProblem> made) {
            if (!made) {
                done(std::unexpected(made.error()));
                return;
            }
            done(Made{made->url, made->truncated});
        });
}

void ExportedVideoMaking::cancel() {
    m_export->cancel();
}

} // namespace kestrune
