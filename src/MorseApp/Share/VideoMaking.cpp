#include "MorseApp/Share/VideoMaking.h"

#include "MorseApp/Instrument/MainQueue.h"

namespace kestrune {

void NoVideoMaking::make(const SessionTape&, VideoFormat, const QString&, const SoundSettings&,
                         const QString&, Progress, Done done) {
    const bool cancelled = std::exchange(m_state->cancelled, false);
    m_state->running = true;
    MainQueue::post([state = m_state, done = std::move(done), cancelled] {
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

} // namespace kestrune
