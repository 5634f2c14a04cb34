#include "MorseApp/Shell/ShareWiring.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Kit/PlaceLayout.h"
#include "MorseApp/Share/Linux/DesktopPortal.h"
#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Share/ShareViews.h"
#include "MorseApp/Share/SharingPresenter.h"
#include "MorseApp/Shell/MainView.h"
#include "MorseApp/Shell/MainWindowController.h"
#include "MorseApp/Shell/ControllerShareStage.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/MachineResources.h"
#include "MorseCore/OffMainThread.h"

#include <QMessageBox>

namespace kestrune {

namespace {

// Share folders older than this are cleared at launch.
constexpr double oldShareSeconds = 86400;

} // namespace

ShareWiring::ShareWiring(SettingsStore& store, QObject* parent)
    : QObject(parent)
    , m_presenter(std::make_unique<SharingPresenter>(DesktopPortal::desktop()))
    // Videos draw on an off-screen page of their own, so a still never waits for a video.
    , m_video(std::make_unique<ExportedVideoMaking>(std::make_unique<MachineExporter>(
          MachineResources::webDirectory(), MachineExporter::standardReadyTimeout,
          MachineExporter::standardFrameTimeout)))
    , m_stills(std::make_unique<MachineExporter>(MachineResources::webDirectory(),
                                                 MachineExporter::standardReadyTimeout,
                                                 MachineExporter::standardFrameTimeout)) {
    const ShareFiles files(ShareFiles::standardRoot());
    MachineExporter* stills = m_stills.get();
    // The window comes later (connect): the controller asks for it through this wiring.
    m_controller = std::make_unique<ShareController>(ShareController::Services{
        .presenter = *m_presenter,
        .files = files,
        .video = *m_video,
        .settings = [&store] { return store.settings(); },
        .closePortrait = [stills] { stills->close(); },
        .makeImage = {},
        .makeAudio = {},
        .schedule = {},
        .portrait = stills,
        .isOnScreen = {},
        .windowAnchor = [this]() -> QWidget* {
            return m_window ? m_window->centralWidget() : nullptr;
        },
        .bringWindow = [this] { return m_bringWindow && m_bringWindow(); },
    });
    QObject::connect(
        m_presenter.get(), &SharingPresenter::problem, m_controller.get(),
        [share = m_controller.get()](const QString& sentence) { share->setNote(sentence); });
    m_refusal = m_controller->model().subscribePart(
        [](const ShareModel& model) { return model.refusal(); },
        [this](const std::optional<QString>& refusal) { showRefusal(refusal); });
    m_progress = m_controller->model().subscribePart(
        [](const ShareModel& model) { return model.progress.has_value(); },
        [this](bool making) { followProgress(making); });
    // Start-up does not wait for the clearing. A share a killed run left unfinished goes now,
    // not a day later.
    offMainThread([files] {
        files.removeAbandoned();
        files.removeOld(oldShareSeconds);
    });
}

ShareWiring::~ShareWiring() {
    if (m_controller) {
        m_controller->cancel();
    }
    delete m_sheet.data();
    // The video's worker ends first, so that nothing it still writes lands in the share folder
    // the controller removes as it goes.
    m_video.reset();
    m_controller.reset();
}

void ShareWiring::connect(PlaceModules& places, InstrumentController& stage,
                          AppNavigator& navigator, MainWindowController& window,
                          std::function<bool()> bringWindow) {
    m_places = &places;
    m_window = &window;
    ShareController& share = *m_controller;
    for (const ShareSite site : {ShareSite::write, ShareSite::library, ShareSite::finale}) {
        share.setSubject(site, [&places, site] { return places.shareSubject(site); });
    }
    const QPointer<InstrumentController> instrument(&stage);
    share.setSubject(ShareSite::stage, [instrument]() -> std::optional<ShareSubject> {
        return instrument ? ShareController::stageSubject(instrument->sessionTape()) : std::nullopt;
    });
    m_stage = std::make_unique<ControllerShareStage>(stage);
    share.follow(*m_stage);
    m_bringWindow = std::move(bringWindow);

    auto* plate = new StageSharePlate(share);
    m_plate = plate;
    share.anchor(ShareSite::stage).view = plate;
    window.view()->placeLayout()->setStageOverlay(plate);
    m_place =
        navigator.subscribe([this, plate = QPointer<StageSharePlate>(plate)](const Place& place) {
            if (plate && m_places) {
                plate->setAtStage(m_places->shareSite(place) == ShareSite::stage);
            }
        });
}

MenuState::Share ShareWiring::menuState(const std::optional<Place>& place) const {
    MenuState::Share state;
    if (!place || !m_places) {
        return state;
    }
    state.site = m_places->shareSite(*place);
    if (state.site) {
        state.canShare = m_controller->canShare(*state.site);
        state.held = m_places->shareHeld(*state.site);
    }
    return state;
}

void ShareWiring::perform(int tag, const std::optional<Place>& place) {
    const MenuState::Share state = menuState(place);
    if (!state.site || state.held || tag < 0) {
        return;
    }
    const std::vector<ShareKind> kinds = shareKinds(*state.site);
    const auto kind = static_cast<ShareKind>(tag);
    if (std::ranges::find(kinds, kind) == kinds.end()) {
        return;
    }
    m_controller->share(kind, *state.site, m_controller->anchor(*state.site).view.data());
}

bool ShareWiring::making() const {
    return m_controller->busy();
}

void ShareWiring::onEnded(std::function<void()> ended) {
    m_ended = m_controller->model().subscribePart(
        [](const ShareModel& model) { return model.making; },
        [ended = std::move(ended), heard = false](const std::optional<ShareKind>& making) mutable {
            // The first call tells the state at subscribing, not an end.
            if (!making && heard) {
                ended();
            }
            heard = true;
        });
}

void ShareWiring::cancel() {
    m_controller->cancel();
}

void ShareWiring::showRefusal(const std::optional<QString>& refusal) {
    if (!refusal || m_alertShown || !m_window) {
        return;
    }
    m_alertShown = true;
    auto* alert =
        new QMessageBox(QMessageBox::NoIcon, QString(), *refusal, QMessageBox::Ok, m_window);
    alert->setObjectName(QStringLiteral("shareRefusal"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    const QPointer<ShareController> share(m_controller.get());
    QObject::connect(alert, &QMessageBox::finished, this, [this, share] {
        m_alertShown = false;
        if (share) {
            share->setNote(std::nullopt);
        }
    });
    alert->open();
}

void ShareWiring::followProgress(bool making) {
    if (making && !m_sheet && m_window) {
        // Modal to the main window: it comes to the front, where the menu offers it Quit.
        m_sheet = new ShareProgressSheet(*m_controller, m_window);
        m_sheet->open();
    } else if (!making && m_sheet) {
        // Hidden at once: a sheet still shown when its close asked for the cancel would refuse
        // that close, and with it a quit.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}

} // namespace kestrune
