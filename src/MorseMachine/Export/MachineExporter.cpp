/*
 * Renders pictures by running scripts in an off-screen page and decoding their answers on a single
 * background thread. load sets up a page and hands it the steps; each frame then asks for what
 * changed since the last picture, collects the pieces and patches them into the picture kept
 * between frames. still sets up a page for one picture and closes it again. The wait for the page,
 * the script call and the decodes keep their completions in members, and close fails whichever are
 * still waiting.
 */
#include "MorseMachine/Export/MachineExporter.h"

#include "MorseMachine/Export/FramePicture.h"
#include "MorseMachine/Export/OffscreenMachinePage.h"
#include "MorseMachine/Export/VideoScript.h"
#include "MorseMachine/MachinePagePath.h"

#include <QThread>

#include <utility>

namespace kestrune {

namespace {

std::unexpected<ExportProblem> cannotRender() {
    return std::unexpected(ExportProblem::cannotRender());
}

// An invalid QVariant stands for no value, so that 0 remains a real number.
QVariant number(std::optional<double> value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// A service left empty gets the live one. The default page maker reads m_webDirectory, so that
// member must be declared before m_makePage. Callbacks hold weak pointers to m_self and find
// nothing once it is reset.
MachineExporter::MachineExporter(QString webDirectory, double readyTimeout, double frameTimeout,
                                 Services services)
    : m_webDirectory(std::move(webDirectory))
    , m_readyTimeout(readyTimeout)
    , m_frameTimeout(frameTimeout)
    , m_makePage(services.makePage ? std::move(services.makePage)
                                   : OffscreenMachinePage::maker(m_webDirectory))
    , m_scheduler(services.scheduler ? std::move(services.scheduler) : liveScheduler(this))
    , m_evaluate(services.evaluate
                     ? std::move(services.evaluate)
                     : Evaluate([](ExportPage& page, const QString& body,
                                   const QVariantMap& arguments, ExportPage::Evaluated done) {
                           page.evaluate(body, arguments, std::move(done));
                       }))
    , m_self(std::make_shared<MachineExporter*>(this)) {
    // One at a time, so that each frame is patched into the one before it.
    m_decoder.setMaxThreadCount(1);
    m_decoder.setThreadPriority(QThread::LowPriority);
}

MachineExporter::~MachineExporter() {
    // The order matters. Callbacks first lose their way back to the exporter, then queued decodes
    // are dropped and the running one is waited for, since the tasks use `this`. close comes last
    // and fails the remaining completions, which by then can't reach the exporter.
    m_self.reset();
    m_decoder.clear();
    m_decoder.waitForDone();
    close();
}

QUrl MachineExporter::exportUrl(const QString& finish) {
    return MachinePagePath::startingIn(QUrl(QStringLiteral("ksmachine://app/index.html?export")),
                                       finish);
}

// Calls `done` before returning when the page is ready or broken at once. Otherwise `done` waits
// in m_waiter until a page message, a failure, the timeout or close resumes it.
void MachineExporter::setUp(QSize size, const QString& finish, Ready done) {
    // Fails whatever still waits on the earlier page before a new one takes its place.
    close();
    std::weak_ptr<MachineExporter*> weak = m_self;
    ExportPage::Events events;
    events.message = [weak](const QVariant& body) {
        if (const auto self = weak.lock()) {
            (*self)->pageMessage(body);
        }
    };
    events.failed = [weak] {
        if (const auto self = weak.lock()) {
            (*self)->pageFailed();
        }
    };
    m_page = m_makePage(size, std::move(events));
    // Both flags are reset before load, because the page may report from within that call; the
    // checks after it catch this.
    m_ready = false;
    m_broken = false;
    const QUrl url = exportUrl(finish);
    if (!m_page || !url.isValid()) {
        done(cannotRender());
        return;
    }
    m_page->load(url);
    if (m_ready) {
        done({});
        return;
    }
    if (m_broken) {
        done(cannotRender());
        return;
    }
    m_waiter = std::move(done);
    // The timer has already fired when this runs, so its cancel handle is dropped before
    // resumeWaiter could call it.
    m_timeout = m_scheduler(m_readyTimeout, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->m_timeout = nullptr;
            (*self)->resumeWaiter(cannotRender());
        }
    });
}

void MachineExporter::resumeWaiter(std::expected<void, ExportProblem> result) {
    if (!m_waiter) {
        return;
    }
    // Both members are emptied before the waiter runs, since it may call setUp or close and come
    // back here. It also means that a second "ready" finds no waiter.
    Ready waiter = std::exchange(m_waiter, nullptr);
    if (const Cancel cancel = std::exchange(m_timeout, nullptr)) {
        cancel();
    }
    waiter(std::move(result));
}

// Ignores a body that isn't a map with a string "type", and any name not listed here.
void MachineExporter::pageMessage(const QVariant& body) {
    if (body.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariant type = body.toMap().value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString) {
        return;
    }
    const QString name = type.toString();
    if (name == u"ready") {
        m_ready = true;
        resumeWaiter({});
    } else if (name == u"webglError" || name == u"contextLost") {
        // Stays set until the next setUp, so later frame calls fail at once.
        m_broken = true;
        resumeWaiter(cannotRender());
    }
}

// Ends only the wait for the page. A script call in progress ends by its own answer, its timeout
// or close.
void MachineExporter::pageFailed() {
    m_broken = true;
    resumeWaiter(cannotRender());
}

void MachineExporter::ask(const char* body, const QVariantMap& arguments, Answer done) {
    // One call at a time; calls are never queued.
    if (m_call || !m_page) {
        done(cannotRender());
        return;
    }
    const std::int64_t token = ++m_callToken;
    // Stored before the script starts, so that an answer given within m_evaluate finds its call.
    m_call = std::move(done);
    std::weak_ptr<MachineExporter*> weak = m_self;
    m_callTimeout = m_scheduler(m_frameTimeout, [weak, token] {
        const auto self = weak.lock();
        if (!self || (*self)->m_callToken != token || !(*self)->m_call) {
            return;
        }
        (*self)->m_callTimeout = nullptr;
        // A page that does not answer in time cannot be trusted with the next call.
        (*self)->m_broken = true;
        (*self)->answer(cannotRender(), token);
    });
    m_evaluate(*m_page, QString::fromLatin1(body), arguments,
               [weak, token](std::expected<QVariant, ScriptError> result) {
                   const auto self = weak.lock();
                   if (!self) {
                       return;
                   }
                   if (!result) {
                       (*self)->answer(cannotRender(), token);
                   } else {
                       (*self)->answer(std::move(*result), token);
                   }
               });
}

// If call 7 timed out and call 8 is waiting, an answer with token 7 changes nothing. close passes
// no token, which ends whichever call is waiting.
void MachineExporter::answer(std::expected<QVariant, ExportProblem> result,
                             std::optional<std::int64_t> token) {
    // A late answer finds a newer token and is dropped.
    if (!m_call || (token && *token != m_callToken)) {
        return;
    }
    // Emptied before the completion runs, so that it can ask again from inside, as collect does
    // for the next piece.
    Answer call = std::exchange(m_call, nullptr);
    if (const Cancel cancel = std::exchange(m_callTimeout, nullptr)) {
        cancel();
    }
    call(std::move(result));
}

// Runs `work` on the decoding thread and brings its result back through this object's event queue.
// `done` stays in m_decoding under its id meanwhile, where failDecodes can answer it early.
void MachineExporter::decode(std::function<std::optional<QImage>()> work, Decoded done) {
    const std::uint64_t id = ++m_nextDecode;
    m_decoding.emplace(id, std::move(done));
    // The destructor waits for the running task, so `this` outlives every post; a post that
    // arrives after the exporter is gone is dropped with it.
    m_decoder.start([this, id, work = std::move(work)] {
        std::optional<QImage> picture = work();
        QMetaObject::invokeMethod(
            this,
            [this, id, picture = std::move(picture)]() mutable {
                // No entry means that failDecodes has already answered this caller, so the late
                // picture is dropped.
                const auto it = m_decoding.find(id);
                if (it == m_decoding.end()) {
                    return;
                }
                // Taken out of the map before it is called, because the caller may close the
                // exporter or start another decode, and both change the map.
                Decoded caller = std::move(it->second);
                m_decoding.erase(it);
                if (picture) {
                    caller(std::move(*picture));
                } else {
                    caller(cannotRender());
                }
            },
            Qt::QueuedConnection);
    });
}

void MachineExporter::failDecodes() {
    // Walks a map taken out of the member, so that a caller that starts a decode doesn't change
    // the one being walked.
    auto waiting = std::exchange(m_decoding, {});
    for (auto& [id, caller] : waiting) {
        caller(cannotRender());
    }
}

// Doesn't stop a decode that is already running; its caller is failed here and its result finds no
// entry later.
void MachineExporter::close() {
    if (const Cancel cancel = std::exchange(m_timeout, nullptr)) {
        cancel();
    }
    if (m_page) {
        // The page goes before the completions are called, so one that asks for another frame
        // fails at once.
        m_page->detach();
        m_page.reset();
    }
    m_ready = false;
    resumeWaiter(cannotRender());
    answer(cannotRender(), std::nullopt);
    failDecodes();
}

void MachineExporter::load(const VideoScript& script, VideoFormat format, Loaded done) {
    const PixelSize size = machineSize(format);
    // A step with a number that is not finite cannot be written; the page is set up all the same.
    auto steps = VideoScript::json(script.steps);
    QVariantMap arguments{{QStringLiteral("finish"), script.finish},
                          {QStringLiteral("width"), size.width},
                          {QStringLiteral("height"), size.height}};
    if (steps) {
        arguments.insert(QStringLiteral("steps"), QString::fromStdString(*steps));
    }
    // The kept picture belongs to the earlier script, so the first frame of this one must not
    // build on it.
    m_since.reset();
    m_frameSize = QSize(size.width, size.height);
    std::weak_ptr<MachineExporter*> weak = m_self;
    setUp(m_frameSize, script.finish,
          [weak, written = steps.has_value(), arguments,
           done = std::move(done)](std::expected<void, ExportProblem> ready) {
              const auto self = weak.lock();
              // Passes on the setup's own problem if there is one; a page that is ready while the
              // exporter is gone gives cannotRender.
              if (!ready || !self) {
                  done(std::unexpected(ready ? ExportProblem::cannotRender() : ready.error()));
                  return;
              }
              if (!written) {
                  done(cannotRender());
                  return;
              }
              (*self)->ask(loadBody, arguments,
                           [done](std::expected<QVariant, ExportProblem> answer) {
                               if (!answer) {
                                   done(std::unexpected(answer.error()));
                               } else {
                                   done({});
                               }
                           });
          });
}

// A second call fails while an earlier one is still fetching pixels. Once the earlier one is only
// decoding, the next may be made.
void MachineExporter::frame(double at, Framed done) {
    if (!m_page || !m_ready || m_broken) {
        done(cannotRender());
        return;
    }
    const QVariantMap arguments{
        {QStringLiteral("t"), at},
        {QStringLiteral("since"), m_since ? QVariant(*m_since) : QVariant()}};
    std::weak_ptr<MachineExporter*> weak = m_self;
    ask(pixelsBody, arguments,
        [weak, done = std::move(done)](std::expected<QVariant, ExportProblem> answer) mutable {
            const auto self = weak.lock();
            if (!answer || !self) {
                done(cannotRender());
                return;
            }
            MachineExporter& exporter = **self;
            auto parsed = FramePicture::readPixelsAnswer(*answer);
            if (!parsed || QSize(parsed->width, parsed->height) != exporter.m_frameSize) {
                // The changes in a refused answer are lost, so the next one can't be patched on
                // top of them.
                exporter.m_since.reset();
                done(cannotRender());
                return;
            }
            QStringList pieces{std::exchange(parsed->data, QString())};
            exporter.collect(std::move(*parsed), std::move(pieces), std::move(done));
        });
}

// Asks for one piece at a time, calling itself from each answer until `more` is false, and then
// decodes. The answer and the pieces move along from call to call, so nothing is kept in the
// exporter if a piece fails.
void MachineExporter::collect(FramePicture::PixelsAnswer answer, QStringList pieces, Framed done) {
    std::weak_ptr<MachineExporter*> weak = m_self;
    if (answer.more) {
        ask(moreBody, {},
            [weak, answer = std::move(answer), pieces = std::move(pieces),
             done = std::move(done)](std::expected<QVariant, ExportProblem> result) mutable {
                const auto self = weak.lock();
                const auto piece = result ? FramePicture::readPixelsPiece(*result) : std::nullopt;
                if (!self || !piece) {
                    if (self) {
                        (*self)->m_since.reset();
                    }
                    done(cannotRender());
                    return;
                }
                pieces.append(piece->data);
                answer.more = piece->more;
                (*self)->collect(std::move(answer), std::move(pieces), std::move(done));
            });
        return;
    }
    // Set before the decode ends, so that the next frame can be asked for meanwhile; the single
    // decoding thread still patches them in order.
    m_since = answer.picture;
    decode(
        [held = m_held, pixels = std::move(answer),
         pieces = std::move(pieces)]() mutable -> std::optional<QImage> {
            // Joined before decoding, because the Base64 check applies to the whole text and a
            // single piece need not be a multiple of four long.
            pixels.data = pieces.join(QString());
            auto picture = FramePicture::patched(held->picture, pixels);
            // A failed patch empties the kept picture. A frame already asked for on top of it then
            // fails too, unless its answer covers the whole picture, instead of being drawn over
            // outdated pixels.
            held->picture = picture ? *picture : QImage();
            return picture;
        },
        [weak, done = std::move(done)](std::expected<QImage, ExportProblem> picture) {
            const auto self = weak.lock();
            if (!picture && self) {
                // The decoding thread holds no picture now: ask for a whole one next.
                (*self)->m_since.reset();
            }
            done(std::move(picture));
        });
}

// Sets up a page, runs one script and decodes the PNG data URL it returns. A command list that
// can't be written as JSON still goes through the setup and fails after it.
void MachineExporter::still(std::vector<MachineCommand> commands, QString finish, int width,
                            int height, std::optional<StillCamera> camera,
                            std::optional<double> paperCm, Painted done) {
    const auto list = MachineCommand::json(commands);
    QVariantMap arguments{{QStringLiteral("finish"), finish},
                          {QStringLiteral("width"), width},
                          {QStringLiteral("height"), height},
                          {QStringLiteral("paperCm"), number(paperCm)}};
    if (list) {
        arguments.insert(QStringLiteral("list"), QString::fromStdString(*list));
    }
    QVariant terms;
    if (camera) {
        QVariantMap map;
        for (const auto& [name, value] : camera->terms()) {
            map.insert(QString::fromStdString(name), value);
        }
        terms = map;
    }
    // Added even without a camera, as an invalid value, because the script's variables come from
    // the names in this map.
    arguments.insert(QStringLiteral("camera"), terms);

    std::weak_ptr<MachineExporter*> weak = m_self;
    // The page is closed on every way out.
    auto finishWith = [weak, done = std::move(done)](std::expected<QImage, ExportProblem> result) {
        if (const auto self = weak.lock()) {
            (*self)->close();
        }
        // Comes after close, so that `done` can start new work on this exporter without having it
        // closed again.
        done(std::move(result));
    };
    setUp(QSize(width, height), finish,
          [weak, written = list.has_value(), arguments,
           finishWith](std::expected<void, ExportProblem> ready) mutable {
              const auto self = weak.lock();
              if (!ready || !self || !written) {
                  finishWith(cannotRender());
                  return;
              }
              (*self)->ask(
                  stillBody, arguments,
                  [weak, finishWith](std::expected<QVariant, ExportProblem> answer) mutable {
                      const auto self = weak.lock();
                      if (!self || !answer || answer->typeId() != QMetaType::QString) {
                          finishWith(cannotRender());
                          return;
                      }
                      (*self)->decode(
                          [text = answer->toString()]() -> std::optional<QImage> {
                              auto image = FramePicture::decodeDataUrl(text, "png");
                              // A picture that decodes but is mostly see-through by this measure
                              // counts as not rendered.
                              if (!image || FramePicture::opaqueShare(*image) < minOpaqueShare) {
                                  return std::nullopt;
                              }
                              return image;
                          },
                          finishWith);
                  });
          });
}

} // namespace kestrune
