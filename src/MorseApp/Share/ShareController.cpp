/*
 * Runs one share at a time: it makes a folder, has an image, sound or video written into it, and
 * hands the file to the presenter or turns the failure into a note. State shown to the interface
 * lives in m_model and is edited through change, while m_folder, m_cancelled, m_spinner and
 * m_videoRunning track the share under way. A cancelled share keeps its making state until the
 * maker answers, and the answer then clears up. On endings without a file to hand over,
 * removeFolder must come before end, which forgets the folder.
 */
#include "MorseApp/Share/ShareController.h"

#include "MorseApp/Share/ShareStage.h"
#include "MorseCore/OffMainThread.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Share/ShareLog.h"
#include "MorseApp/Share/ShareMenu.h"
#include "MorseApp/Share/SharePresenting.h"
#include "MorseCore/ShareTape.h"

#include <QMenu>
#include <QCursor>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrune {

namespace {

// Adapts TapeImage::make to the controller's image service, passing the controller as the context
// object.
ShareController::MakeImage standardImage(MachinePortraying* portrait, QObject* context) {
    return
        [portrait, context](const SessionTape& tape, const QString& finish, const QString& target,
                            std::function<bool()> isCancelled, ShareController::Done done) {
            TapeImage::make(
                tape, finish, portrait, target, std::move(isCancelled),
                [done = std::move(done)](std::expected<QByteArray, TapeImage::Problem> made) {
                    if (made) {
                        done({});
                        return;
                    }
                    // The problem is itself a variant, so it is visited to put the alternative it
                    // holds directly into a ShareFailure, where message looks for it.
                    done(std::unexpected(std::visit(
                        [](const auto& problem) { return ShareFailure(problem); }, made.error())));
                },
                context);
        };
}

// The work captures copies of the tape, the settings and the target, because the caller's
// references need not outlive this call.
void standardAudio(const SessionTape& tape, const SoundSettings& sound, const QString& target,
                   ShareController::Done done) {
    offMainThread(
        [tape, sound, target] {
            return AudioExport::writeM4A(tape, AudioExport::settings(sound), target);
        },
        [done](std::expected<void, AudioExport::Failure> written) {
            if (written) {
                done({});
            } else {
                done(std::unexpected(ShareFailure(written.error())));
            }
        });
}

} // namespace

// Image, audio, schedule and the three window services get a default when left empty. The
// presenter, the files and the video maker get none here.
ShareController::ShareController(Services services, QObject* parent)
    : ShareAccess(parent)
    , m_services(std::move(services)) {
    if (!m_services.makeImage) {
        m_services.makeImage = standardImage(m_services.portrait, this);
    }
    if (!m_services.makeAudio) {
        m_services.makeAudio = &standardAudio;
    }
    if (!m_services.schedule) {
        m_services.schedule = liveScheduler(this);
    }
    for (const ShareSite site :
         {ShareSite::write, ShareSite::library, ShareSite::stage, ShareSite::finale}) {
        m_anchors[site] = {};
    }
    if (!m_services.isOnScreen) {
        m_services.isOnScreen = [](QWidget* view) {
            return view && view->window() && view->window()->isVisible();
        };
    }
    // Together with the default bringWindow, this lets hand fall through to reveal when no other
    // view is on screen.
    if (!m_services.windowAnchor) {
        m_services.windowAnchor = [] { return nullptr; };
    }
    if (!m_services.bringWindow) {
        m_services.bringWindow = [] { return false; };
    }
}

ShareController::~ShareController() {
    // m_spinner holds the call that cancels the pending timer. It is exchanged for null first, so
    // that it cannot be called twice.
    if (m_spinner) {
        std::exchange(m_spinner, nullptr)();
    }
    m_stage.reset();
    // A share the process ends before it ended leaves no file behind.
    removeFolder();
}

// An absent kind gets the video sentence, which the video path relies on when it passes none.
QString ShareController::cannotBeMade(std::optional<ShareKind> kind) {
    if (kind == ShareKind::image) {
        return Copy::Share::imageNotMade();
    }
    if (kind == ShareKind::audio) {
        return Copy::Share::audioNotMade();
    }
    return Copy::Share::videoNotMade();
}

QString ShareController::describe(const ShareFolderFailure& failure) {
    switch (failure.error) {
    case ShareFolderError::noParents:
        return failure.path + QStringLiteral(" cannot be made");
    case ShareFolderError::notOurs:
        return failure.path + QStringLiteral(" is not a folder of our own");
    case ShareFolderError::notPrivate:
        return failure.path + QStringLiteral(" cannot be made private");
    // The one error described by its errno, after the switch; the others have a sentence of their
    // own.
    case ShareFolderError::notMade:
        break;
    }
    return QStringLiteral("%1: %2").arg(failure.path,
                                        QString::fromLocal8Bit(std::strerror(failure.errorNumber)));
}

// An empty answer means that the user is told nothing, as after a cancel. Failures without a
// sentence of their own drop through the checks to cannotBeMade at the end.
std::optional<QString> ShareController::message(const ShareFailure& failure,
                                                std::optional<ShareKind> kind) {
    if (const auto* problem = std::get_if<ExportProblem>(&failure)) {
        switch (problem->kind) {
        case ExportProblem::Kind::cancelled:
            return std::nullopt;
        case ExportProblem::Kind::nothingToShare:
            return Copy::Share::nothingOnTheTape();
        case ExportProblem::Kind::cannotWrite:
        case ExportProblem::Kind::cannotRender:
            // A picture or a sound that cannot be written is not a video that cannot be made.
            return cannotBeMade(kind);
        }
    }
    if (const auto* image = std::get_if<TapeImage::Failure>(&failure)) {
        if (*image == TapeImage::Failure::nothingOnTheTape) {
            return Copy::Share::nothingOnTheTape();
        }
        if (*image == TapeImage::Failure::tooLong) {
            return Copy::Share::imageTooLong();
        }
    }
    if (const auto* audio = std::get_if<AudioExport::Failure>(&failure);
        audio && *audio == AudioExport::Failure::emptyTape) {
        return Copy::Share::nothingOnTheTape();
    }
    return cannotBeMade(kind);
}

std::optional<ShareSubject> ShareController::stageSubject(const SessionTape& recorded) {
    if (recorded.isEmpty()) {
        return std::nullopt;
    }
    // Long rests between goes at the key would fill the picture with empty paper.
    SessionTape tape = recorded.pausesShortened();
    // Braced initialisers are evaluated from left to right, so the text is read from the tape
    // before the tape is moved away.
    return ShareSubject{QStringLiteral("Tape"), ShareTape::text(tape), std::move(tape)};
}

// With a single kind there is nothing to choose, so the share starts without a menu. Otherwise
// popup returns at once and the share starts from the menu's callback.
void ShareController::open(ShareSite site, QWidget* anchor) {
    if (busy()) {
        return;
    }
    const std::vector<ShareKind> kinds = shareKinds(site);
    if (kinds.size() == 1) {
        share(kinds.front(), site, anchor);
        return;
    }
    if (m_menu) {
        m_menu->close();
    }
    // The menu stays open after this method returns, and the controller or the anchor may be gone
    // when a kind is picked; the guarded pointers then read as null.
    const QPointer<ShareController> self(this);
    const QPointer<QWidget> from(anchor);
    QMenu* menu = ShareMenu::menu(kinds, [self, from, site](ShareKind kind) {
        if (self) {
            self->share(kind, site, from.data());
        }
    });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // The menu's top edge 4 points below the button, left-aligned with it.
    const QPoint at =
        anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 4)) : QCursor::pos();
    menu->popup(at);
}

// A site without a provider, or whose provider has nothing, passes on a default subject, so that
// run decides what to tell the user.
void ShareController::share(ShareKind kind, ShareSite site, QWidget* from) {
    std::optional<ShareSubject> subject;
    if (const auto provider = m_subjects.find(site); provider != m_subjects.end()) {
        subject = provider->second();
    }
    run(kind, subject.value_or(ShareSubject{}), from, site);
}

// Asks the provider for a fresh subject at each call when not busy, so a provider's cost is paid
// here as well as in share.
bool ShareController::canShare(ShareSite site) const {
    if (busy()) {
        return false;
    }
    const auto provider = m_subjects.find(site);
    if (provider == m_subjects.end()) {
        return false;
    }
    const std::optional<ShareSubject> subject = provider->second();
    return subject && !subject->tape.isEmpty();
}

// Refusals come first and leave no folder behind. Once the making state is set, each path must
// reach end through its completion callback, or the controller stays occupied.
void ShareController::run(ShareKind kind, const ShareSubject& subject, QWidget* from,
                          std::optional<ShareSite> site) {
    if (busy()) {
        return;
    }
    if (subject.tape.isEmpty()) {
        setNote(Copy::Share::nothingOnTheTape());
        return;
    }
    setNote(std::nullopt);
    std::expected<ShareFolder, ShareFolderFailure> folder = m_services.files.folder();
    if (!folder) {
        qCWarning(shareLog, "share folder: %s", qUtf8Printable(describe(folder.error())));
        setNote(cannotBeMade(kind));
        return;
    }
    m_folder = std::move(*folder);
    // Cleared before the making state is set, as that can emit activityChanged and let listeners
    // act on the new share.
    m_cancelled = false;
    setMaking(kind);
    const QString target = m_folder->path() + u'/' + ShareFiles::fileName(subject.name, kind);
    // The callbacks below may arrive after the controller or the view has been destroyed, so they
    // hold guarded pointers instead of this.
    const QPointer<ShareController> self(this);
    const QPointer<QWidget> view(from);
    const AppSettings settings = m_services.settings ? m_services.settings() : AppSettings{};

    if (kind == ShareKind::image || kind == ShareKind::audio) {
        // The working state appears only if the making outlasts spinnerDelay, so a quick share
        // shows no flicker.
        m_spinner = m_services.schedule(spinnerDelay, [self] {
            if (!self) {
                return;
            }
            // The timer has fired, so its cancel call is dropped before end or cancel could use
            // it.
            self->m_spinner = nullptr;
            if (self->busy() && !self->m_cancelled) {
                self->setWorking(true);
            }
        });
        Done done = [self, kind, target, view, site](std::expected<void, ShareFailure> result) {
            if (self) {
                self->finishQuick(std::move(result), kind, target, view, site);
            }
        };
        if (kind == ShareKind::image) {
            m_services.makeImage(
                subject.tape, settings.finish, target,
                [self] { return !self || self->m_cancelled; }, std::move(done));
        } else {
            // Audio is given no cancel check: after a cancel it runs on, and finishQuick discards
            // the result.
            m_services.makeAudio(subject.tape, settings.sound, target, std::move(done));
        }
        return;
    }

    const SessionTape tape = subject.tape.rebased();
    // This note is a notice and the share goes on; ShareModel::refusal leaves it out for that
    // reason.
    if (tape.duration() > videoLimit) {
        setNote(Copy::Share::videoFirstSeconds());
    }
    setProgress(0);
    // Set before make is called, so that a completion arriving during the call is not overwritten
    // by a later true.
    m_videoRunning = true;
    m_services.video.make(
        tape, kind == ShareKind::verticalVideo ? VideoFormat::vertical : VideoFormat::square,
        settings.finish, settings.sound, target,
        [self](double fraction) {
            if (self && !self->m_cancelled) {
                self->setProgress(fraction);
            }
        },
        [self, view, site](std::expected<VideoMaking::Made, ExportProblem> made) {
            if (!self) {
                return;
            }
            // A finished video can still arrive after a cancel, so success alone does not lead to
            // handing over; the second branch deletes such a file.
            if (made && !self->m_cancelled) {
                // The share is ended before the file is presented, so the controller is free again
                // by then. The folder is left on disk because the receiver still needs the file.
                self->end();
                self->hand(made->file, site, view.data());
            } else if (made) {
                self->removeFolder();
                self->end();
                self->setNote(std::nullopt);
            } else {
                // After a cancel the maker's error is not shown, whatever it says.
                const std::optional<QString> sentence =
                    self->m_cancelled ? std::nullopt
                                      : message(ShareFailure(made.error()), std::nullopt);
                self->removeFolder();
                self->end();
                self->setNote(sentence);
            }
            self->m_videoRunning = false;
        });
}

// The common ending for image and audio. The cancel flag is checked before the result, so a file
// finished too late is removed instead of presented.
void ShareController::finishQuick(std::expected<void, ShareFailure> result, ShareKind kind,
                                  const QString& target, QPointer<QWidget> from,
                                  std::optional<ShareSite> site) {
    if (m_cancelled) {
        removeFolder();
        end();
        setNote(std::nullopt);
    } else if (result) {
        end();
        hand(target, site, from.data());
    } else {
        const std::optional<QString> sentence = message(result.error(), kind);
        removeFolder();
        end();
        setNote(sentence);
    }
}

// Brings the state back to idle but leaves the note alone, so callers set the note afterwards.
// Resetting m_folder forgets the path without calling removeFolder.
void ShareController::end() {
    if (m_spinner) {
        std::exchange(m_spinner, nullptr)();
    }
    setWorking(false);
    setProgress(std::nullopt);
    setMaking(std::nullopt);
    m_folder.reset();
}

// Leaves m_folder set, so it can run again: a cancelled share calls it from cancel and once more
// when the maker answers.
void ShareController::removeFolder() {
    if (m_folder) {
        ShareFiles::remove(m_folder->path());
    }
}

// Tries the view the share came from, then the site's anchor, then the window, and presents over
// the first one on screen. If none is, the window is brought forward, and the file is revealed as
// the last resort.
void ShareController::hand(const QString& file, std::optional<ShareSite> site, QWidget* from) {
    std::vector<QWidget*> candidates;
    if (from) {
        candidates.push_back(from);
    }
    if (site) {
        if (QWidget* anchored = m_anchors[*site].view) {
            candidates.push_back(anchored);
        }
    }
    if (QWidget* window = m_services.windowAnchor()) {
        candidates.push_back(window);
    }
    for (QWidget* candidate : candidates) {
        if (m_services.isOnScreen(candidate)) {
            m_services.presenter.present(file, candidate);
            return;
        }
    }
    if (m_services.bringWindow()) {
        // The anchor is asked for again because bringing the window may have changed what it
        // answers.
        if (QWidget* window = m_services.windowAnchor(); window && m_services.isOnScreen(window)) {
            m_services.presenter.present(file, window);
            return;
        }
    }
    m_services.presenter.reveal(file);
}

// Clears the visible progress at once but keeps the making state, since the maker may still be at
// work. Its callback finds m_cancelled set and calls end.
void ShareController::cancel() {
    const std::optional<ShareKind> making = m_model.value().making;
    if (!making || m_cancelled) {
        return;
    }
    m_cancelled = true;
    if (m_videoRunning) {
        m_services.video.cancel();
    }
    if (making == ShareKind::image && m_services.closePortrait) {
        m_services.closePortrait();
    }
    removeFolder();
    if (m_spinner) {
        std::exchange(m_spinner, nullptr)();
    }
    setWorking(false);
    setProgress(std::nullopt);
    setNote(std::nullopt);
}

void ShareController::follow(const ShareStage& stage) {
    // The old subscription is dropped first; assigning alone would create the new one while the
    // old one was still alive.
    m_stage.reset();
    m_stage = stage.followMarks([this](bool shown) { setPlateShown(shown); });
}

void ShareController::setSubject(ShareSite site, Provider provider) {
    m_subjects[site] = std::move(provider);
}

void ShareController::setNote(std::optional<QString> note) {
    change([&](ShareModel& model) { model.note = std::move(note); });
}

std::optional<QString> ShareModel::refusal() const {
    if (note == Copy::Share::videoFirstSeconds()) {
        return std::nullopt;
    }
    return note;
}

void ShareController::setWorking(bool working) {
    change([&](ShareModel& model) { model.working = working; });
}

void ShareController::setMaking(std::optional<ShareKind> kind) {
    change([&](ShareModel& model) { model.making = kind; });
}

void ShareController::setProgress(std::optional<double> progress) {
    change([&](ShareModel& model) { model.progress = progress; });
}

void ShareController::setPlateShown(bool shown) {
    change([&](ShareModel& model) { model.plateShown = shown; });
}

// Edits a copy and stores it in one update. The old flags are read beforehand because the
// reference points at the model about to be replaced. The signal is for changes of busy or
// working: progress going from 0.1 to 0.2 updates the model without emitting it.
void ShareController::change(const std::function<void(ShareModel&)>& edit) {
    const ShareModel& before = m_model.value();
    const bool wasBusy = before.busy();
    const bool wasWorking = before.working;
    ShareModel model = before;
    edit(model);
    if (m_model.update(std::move(model)) && (wasBusy != busy() || wasWorking != working())) {
        emit activityChanged();
    }
}

} // namespace kestrune
