#include "MorseApp/Share/VideoExport.h"

#include "MorseApp/Share/VideoCompositor.h"
#include "MorseAudio/OfflineRender.h"
#include "MorseCore/SerialQueue.h"
#include "MorseMachine/Export/FrameSource.h"
#include "MorseMachine/Export/VideoScript.h"

#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>

namespace kestrune {

namespace {

// Background work below the interface's own, as a utility task.
constexpr int utilityNice = 5;

} // namespace

// One export, from its start to its end. Main thread, but for `stop`, and for the writer, its
// pool and `chainFailure`, which only the worker touches.
struct VideoExport::Run {
    Run(VideoScript script, VideoFormat format, QString to, Progress progress, Made done)
        : script(std::move(script))
        , format(format)
        , layout(format)
        , to(std::move(to))
        , progress(std::move(progress))
        , done(std::move(done)) {}

    const VideoScript script;
    const VideoFormat format;
    const VideoLayout layout;
    const QString to;
    Progress progress;
    Made done;
    int frames = 0;
    std::shared_ptr<VideoWriter> writer;
    std::shared_ptr<VideoFramePool> pool;

    int nextFrame = 0; // the next picture to ask for
    int completed = 0; // frames in the writer, counted in order
    std::deque<int> inFlight;
    std::map<int, std::expected<void, ExportProblem>> results;
    bool requesting = false;
    bool finishing = false;
    bool ending = false;

    // Asked by the worker's tasks: the export is over, skip the work.
    std::atomic<bool> stop = false;
    // The worker's own: the failure of a frame, which every later frame shares.
    std::optional<ExportProblem> chainFailure;
};

VideoExport::VideoExport(FrameSource& source, MakeWriter makeWriter, Compose onCompose,
                         QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_makeWriter(std::move(makeWriter))
    , m_onCompose(std::move(onCompose))
    , m_worker(std::make_unique<WorkerQueue>("kestrune.video", WorkerQueue::Pending::run)) {
    if (!m_makeWriter) {
        m_makeWriter =
            [](const QString& url,
               VideoFormat format) -> std::expected<std::shared_ptr<VideoWriter>, ExportProblem> {
            auto made = VideoWriter::make(url, format);
            if (!made) {
                return std::unexpected(made.error());
            }
            return std::shared_ptr<VideoWriter>(std::move(*made));
        };
    }
    m_worker->async([] { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), utilityNice); });
}

VideoExport::~VideoExport() {
    if (m_run) {
        m_run->stop = true;
        m_source.close();
    }
    // The writer's clean-up still runs; what the tasks hand back is dropped with this object.
    m_worker.reset();
}

void VideoExport::later(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool VideoExport::current(const std::shared_ptr<Run>& run) const {
    return m_run == run && !run->ending;
}

void VideoExport::make(const SessionTape& tape, VideoFormat format, const QString& finish,
                       const SoundSettings& sound, const QString& to, Progress progress,
                       Made done) {
    if (m_running) {
        done(std::unexpected(
            ExportProblem::cannotWrite(QStringLiteral("The video can’t be started."))));
        return;
    }
    if (m_cancelled) {
        m_cancelled = false;
        done(std::unexpected(ExportProblem::cancelled()));
        return;
    }
    if (tape.isEmpty()) {
        done(std::unexpected(ExportProblem::nothingToShare()));
        return;
    }
    auto run = std::make_shared<Run>(
        VideoScript(tape, finish), format, to, progress ? std::move(progress) : [](double) {},
        std::move(done));
    run->frames = run->script.frameCount();
    if (frameLimit) {
        run->frames = std::clamp(*frameLimit, 0, run->frames);
    }
    m_running = true;
    m_run = run;

    // The writer sets up its encoders, and the soundtrack is rendered whole at full volume in
    // the user's pitch and queued in it, on the worker: setting up x264 alone takes longer than
    // the main thread may be held.
    const SoundSettings settings(sound.pitch(), 1.0, false);
    const auto wanted = static_cast<std::size_t>(run->frames) * samplesPerFrame;
    m_worker->async([this, run, settings, wanted, makeWriter = m_makeWriter] {
        const auto problem = [&]() -> std::optional<ExportProblem> {
            auto writer = makeWriter(run->to, run->format);
            if (!writer) {
                return writer.error();
            }
            if (!*writer) {
                return ExportProblem::cannotWrite(QStringLiteral("The video can’t be set up."));
            }
            run->writer = std::move(*writer);
            run->pool = run->writer->pixelBufferPool();
            if (!run->pool) {
                return ExportProblem::cannotWrite(QStringLiteral("The video can’t be started."));
            }
            std::vector<float> samples;
            samples.reserve(wanted);
            OfflineRender::renderChunks(run->script.tape, settings, sampleRate, VideoScript::lead,
                                        renderBlock, [&](std::span<const float> chunk) {
                                            if (run->stop) {
                                                return false;
                                            }
                                            samples.insert(samples.end(), chunk.begin(),
                                                           chunk.end());
                                            return samples.size() < wanted;
                                        });
            // No longer than the video.
            samples.resize(std::min(samples.size(), wanted));
            if (auto queued = run->writer->appendAudio(samples, 0); !queued) {
                return queued.error();
            }
            run->writer->closeAudio();
            return std::nullopt;
        }();
        later([this, run, problem] { soundtrackQueued(run, problem); });
    });
}

void VideoExport::soundtrackQueued(const std::shared_ptr<Run>& run,
                                   std::optional<ExportProblem> problem) {
    if (!current(run)) {
        return;
    }
    if (problem) {
        fail(run, *problem);
        return;
    }
    if (m_cancelled) {
        fail(run, ExportProblem::cancelled());
        return;
    }
    m_source.load(run->script, run->format, [this, run](std::expected<void, ExportProblem> result) {
        later([this, run, ok = result.has_value()] { loaded(run, ok); });
    });
}

void VideoExport::loaded(const std::shared_ptr<Run>& run, bool succeeded) {
    if (!current(run)) {
        return;
    }
    if (!succeeded) {
        fail(run, m_cancelled ? ExportProblem::cancelled() : ExportProblem::cannotRender());
        return;
    }
    run->progress(0);
    pump(run);
}

void VideoExport::pump(const std::shared_ptr<Run>& run) {
    while (current(run) && !run->requesting && !run->finishing) {
        if (m_cancelled) {
            fail(run, ExportProblem::cancelled());
            return;
        }
        const bool allAsked = run->nextFrame >= run->frames;
        if (!run->inFlight.empty() &&
            (run->inFlight.size() >= static_cast<std::size_t>(maxInFlight) || allAsked)) {
            // Wait for the oldest frame: composed() comes back here when it is in the writer.
            const auto result = run->results.find(run->inFlight.front());
            if (result == run->results.end()) {
                return;
            }
            const auto outcome = result->second;
            run->results.erase(result);
            run->inFlight.pop_front();
            if (!outcome) {
                fail(run, outcome.error());
                return;
            }
            ++run->completed;
            run->progress(static_cast<double>(run->completed) / (run->frames + 1));
            continue;
        }
        if (allAsked) {
            // Finishing flushes the encoder and moves the index to the front: worker work.
            run->finishing = true;
            m_worker->async([this, run] {
                std::expected<void, ExportProblem> result =
                    run->stop ? std::unexpected(ExportProblem::cancelled()) : run->writer->finish();
                later([this, run, result] { finished(run, result); });
            });
            return;
        }
        request(run, 1);
    }
}

void VideoExport::request(const std::shared_ptr<Run>& run, int attempt) {
    run->requesting = true;
    const double at = static_cast<double>(run->nextFrame) / VideoScript::fps;
    // The answer is taken up from the event loop even when the source gives it at once, so
    // that a long export never nests its frames on the stack.
    m_source.frame(at, [this, run, attempt](std::expected<QImage, ExportProblem> picture) {
        later([this, run, attempt,
               picture = picture ? std::optional<QImage>(std::move(*picture)) : std::nullopt] {
            pictured(run, attempt, picture);
        });
    });
}

void VideoExport::pictured(const std::shared_ptr<Run>& run, int attempt,
                           std::optional<QImage> picture) {
    if (!current(run)) {
        return;
    }
    run->requesting = false;
    if (!picture) {
        if (m_cancelled) {
            fail(run, ExportProblem::cancelled());
        } else if (attempt < requestsPerFrame) {
            request(run, attempt + 1);
        } else {
            fail(run, ExportProblem::cannotRender());
        }
        return;
    }
    if (m_cancelled) {
        fail(run, ExportProblem::cancelled());
        return;
    }
    const int frame = run->nextFrame++;
    const double at = static_cast<double>(frame) / VideoScript::fps;
    run->inFlight.push_back(frame);
    m_worker->async([this, run, frame, picture = std::move(*picture),
                     caption = run->script.caption(at).text,
                     opacity = run->script.endCardOpacity(at), compose = m_onCompose] {
        std::expected<void, ExportProblem> result;
        if (run->chainFailure) {
            result = std::unexpected(*run->chainFailure);
        } else if (run->stop) {
            result = std::unexpected(ExportProblem::cancelled());
        } else {
            if (compose) {
                compose();
            }
            const auto buffer =
                VideoCompositor::compose(picture, caption, opacity, run->layout, *run->pool);
            result = buffer ? run->writer->appendVideo(**buffer, frame)
                            : std::unexpected(buffer.error());
        }
        if (!result) {
            run->chainFailure = result.error();
        }
        later([this, run, frame, result] { composed(run, frame, result); });
    });
    pump(run);
}

void VideoExport::composed(const std::shared_ptr<Run>& run, int frame,
                           std::expected<void, ExportProblem> result) {
    if (!current(run)) {
        return;
    }
    run->results.emplace(frame, std::move(result));
    pump(run);
}

void VideoExport::finished(const std::shared_ptr<Run>& run,
                           std::expected<void, ExportProblem> result) {
    if (!current(run)) {
        return;
    }
    if (!result) {
        fail(run, result.error());
        return;
    }
    if (m_cancelled) {
        fail(run, ExportProblem::cancelled()); // the finished file goes too
        return;
    }
    run->progress(1);
    end(run, Result{run->to, run->script.truncated});
}

void VideoExport::fail(const std::shared_ptr<Run>& run, ExportProblem problem) {
    if (!current(run)) {
        return;
    }
    run->ending = true;
    run->stop = true;
    // Behind every frame task still queued, which skip their work now.
    m_worker->async([this, run, problem] {
        if (run->writer) {
            run->writer->cancel();
        }
        later([this, run, problem] { end(run, std::unexpected(problem)); });
    });
}

void VideoExport::end(const std::shared_ptr<Run>& run,
                      std::expected<Result, ExportProblem> result) {
    if (m_run != run) {
        return;
    }
    m_run.reset();
    m_running = false;
    m_source.close();
    m_cancelled = false;
    auto done = std::move(run->done);
    done(std::move(result));
}

void VideoExport::cancel() {
    m_cancelled = true;
    if (m_running) {
        if (m_run) {
            m_run->stop = true;
        }
        m_source.close();
    }
}

} // namespace kestrune
