#pragma once

#include "MorseApp/Kit/ShareAccess.h"
#include "MorseApp/Share/ShareFiles.h"
#include "MorseApp/Share/TapeImage.h"
#include "MorseApp/Share/VideoMaking.h"
#include "MorseAudio/AudioExport.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Clock.h"
#include "MorseCore/ExportProblem.h"
#include "MorseCore/Published.h"
#include "MorseCore/ShareSubject.h"
#include "MorseCore/Subscription.h"

#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace kestrune {

class ShareStage;
class MachinePortraying;
class SharePresenting;

// Why a share ended without a file.
using ShareFailure = std::variant<ExportProblem, TapeImage::Failure, AudioExport::Failure>;

// What sharing shows: the kind being made, whether its spinner is due, a video's progress, the
// sentence for the user and whether the stage's share plate shows.
struct ShareModel {
    std::optional<ShareKind> making;
    bool working = false;           // the spinner is due
    std::optional<double> progress; // a video's, from 0 to 1
    std::optional<QString> note;    // a failure, or the 30-second notice of a long video
    bool plateShown = false;        // the stage has marks

    bool busy() const { return making.has_value(); }
    // The note, except the 30-second notice of a long video.
    std::optional<QString> refusal() const;

    friend bool operator==(const ShareModel&, const ShareModel&) = default;
};

// Holds the view a site's share button is anchored to; the button sets it, sharing reads it.
struct ShareAnchorBox {
    QPointer<QWidget> view;
};

// Turns the tape of one place (a site) into a file of a kind and hands it to the presenter: one
// share at a time, in a scratch folder of its own, with a spinner after 0.3 s for a picture or
// sound and a progress fraction for a video, published in its model. Every failure becomes one
// sentence in the model's note; a cancelled share shows none and leaves no folder. One for the
// process. Main thread only.
class ShareController final : public ShareAccess {
    Q_OBJECT

public:
    static constexpr double spinnerDelay = 0.3;
    static constexpr double videoLimit = 30.0; // seconds a video shows at most

    using Done = std::function<void(std::expected<void, ShareFailure>)>;
    // Writes the picture of a tape in a finish to a file; asks `isCancelled` between stages.
    using MakeImage =
        std::function<void(const SessionTape& tape, const QString& finish, const QString& target,
                           std::function<bool()> isCancelled, Done done)>;
    // Writes the sound of a tape as M4A off the main thread; `done` comes on the main thread.
    using MakeAudio = std::function<void(const SessionTape& tape, const SoundSettings& sound,
                                         const QString& target, Done done)>;

    struct Services {
        SharePresenting& presenter;
        ShareFiles files;
        VideoMaking& video;
        std::function<AppSettings()> settings;
        // Closes the off-screen page that paints the image's machine (cancelling an image).
        std::function<void()> closePortrait;
        // Default: TapeImage::make with `portrait`.
        MakeImage makeImage;
        // Default: AudioExport::writeM4A on a thread of its own.
        MakeAudio makeAudio;
        Scheduler schedule; // default: the main loop's timers
        MachinePortraying* portrait = nullptr;
        // Whether a view is on screen (default: its window is visible); the application's
        // content view (default: none); shows the main window and answers whether it is
        // visible now (default: it is not).
        std::function<bool(QWidget*)> isOnScreen = {};
        std::function<QWidget*()> windowAnchor = {};
        std::function<bool()> bringWindow = {};
    };
    using Provider = std::function<std::optional<ShareSubject>()>;

    explicit ShareController(Services services, QObject* parent = nullptr);
    ~ShareController() override;

    // The sentence for a failure: none for a cancel; the kind's "can't be made" sentence when
    // nothing more is known.
    static std::optional<QString> message(const ShareFailure& failure,
                                          std::optional<ShareKind> kind);
    static QString cannotBeMade(std::optional<ShareKind> kind);
    // The log's words for a share folder that could not be made.
    static QString describe(const ShareFolderFailure& failure);
    // What the stage shares: its tape named "Tape", with every silence longer than the larger of
    // 10.5 hand units and 1 s cut to 7 units when the hand's unit is known. None when empty.
    static std::optional<ShareSubject> stageSubject(const SessionTape& tape);

    // ShareAccess: the kind menu under the button, or the site's one kind at once.
    void open(ShareSite site, QWidget* anchor) override;
    bool busy() const override { return m_model.value().busy(); }
    bool working() const override { return m_model.value().working; }

    void share(ShareKind kind, ShareSite site, QWidget* from);
    // Nothing is being made and the site answers a subject with something on its tape.
    bool canShare(ShareSite site) const;
    void cancel();
    // The stage's share plate shows while the stage has marks.
    void follow(const ShareStage& stage);

    void setSubject(ShareSite site, Provider provider);
    ShareAnchorBox& anchor(ShareSite site) { return m_anchors[site]; }

    const Published<ShareModel>& model() const { return m_model; }
    // A sentence for the user from elsewhere in sharing (a copy that could not be saved), or
    // none once it was shown.
    void setNote(std::optional<QString> note);

    // The menu `open` pops up, kept so that tests can choose from it; null when none is shown.
    QMenu* kindMenu() const { return m_menu; }

private:
    struct Subject {
        ShareSubject subject;
        std::optional<ShareSite> site;
    };

    void run(ShareKind kind, const ShareSubject& subject, QWidget* from,
             std::optional<ShareSite> site);
    void finishQuick(std::expected<void, ShareFailure> result, ShareKind kind,
                     const QString& target, QPointer<QWidget> from, std::optional<ShareSite> site);
    void end();
    void removeFolder();
    void hand(const QString& file, std::optional<ShareSite> site, QWidget* from);
    void setWorking(bool working);
    void setMaking(std::optional<ShareKind> kind);
    void setProgress(std::optional<double> progress);
    void setPlateShown(bool shown);
    // Publishes the changed model, and tells the share buttons when busy() or working() moved.
    void change(const std::function<void(ShareModel&)>& edit);

    Services m_services;
    std::map<ShareSite, ShareAnchorBox> m_anchors;
    std::map<ShareSite, Provider> m_subjects;

    Published<ShareModel> m_model{ShareModel{}};
    std::optional<ShareFolder> m_folder;
    bool m_cancelled = false;
    bool m_videoRunning = false;
    Cancel m_spinner;
    QPointer<QMenu> m_menu;
    Subscription m_stage;
};

} // namespace kestrune
