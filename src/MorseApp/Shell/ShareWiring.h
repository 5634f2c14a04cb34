#pragma once

#include "MorseApp/Kit/MenuState.h"
#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Share/ShareViews.h"
#include "MorseApp/Updates/UpdatesModel.h"
#include "MorseCore/Place.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace kestrune {

class AppNavigator;
class ControllerShareStage;
class InstrumentController;
class MachineExporter;
class MainWindowController;
class PlaceModules;
class SettingsStore;
class SharingPresenter;
class VideoMaking;

// The delegate's sharing: builds the share controller with its presenter, files, video export
// and machine stills, clears old share folders in the background, hands the places their
// subjects, puts the stage's share plate on the stage, shows the progress sheet while a video is
// made and a refusal in an alert, answers the Share menu, and tells the updater when a share
// ends. Main thread only.
class ShareWiring final : public QObject, public ShareActivity {
    Q_OBJECT

public:
    explicit ShareWiring(SettingsStore& store, QObject* parent = nullptr);
    ~ShareWiring() override;

    ShareController& controller() const { return *m_controller; }
    SharingPresenter& presenter() const { return *m_presenter; }

    // Once the places, the instrument and the main window exist.
    void connect(PlaceModules& places, InstrumentController& stage, AppNavigator& navigator,
                 MainWindowController& window, std::function<bool()> bringWindow);

    // The Share menu: the site of the place in front, whether it can share and is held.
    MenuState::Share menuState(const std::optional<Place>& place) const;
    // The Share item tagged `tag` (the tag-th kind), for the place in front.
    void perform(int tag, const std::optional<Place>& place);
    // ShareActivity: an update waits while a share is made.
    bool making() const override;
    void onEnded(std::function<void()> ended) override;

    // Cancels a share under way (the main window closed, the application quits).
    void cancel();

    StageSharePlate* plate() const { return m_plate; }
    ShareProgressSheet* progressSheet() const { return m_sheet; }

private:
    void showRefusal(const std::optional<QString>& refusal);
    // Shows the progress sheet while a video is made.
    void followProgress(bool making);

    std::unique_ptr<SharingPresenter> m_presenter;
    std::unique_ptr<VideoMaking> m_video;
    std::unique_ptr<MachineExporter> m_stills;
    std::unique_ptr<ShareController> m_controller;
    std::unique_ptr<ControllerShareStage> m_stage; // what the controller follows of the stage
    PlaceModules* m_places = nullptr;
    QPointer<MainWindowController> m_window;
    QPointer<StageSharePlate> m_plate;
    QPointer<ShareProgressSheet> m_sheet;
    bool m_alertShown = false;
    std::function<bool()> m_bringWindow;
    Subscription m_place;
    Subscription m_refusal;
    Subscription m_progress;
    Subscription m_ended;
};

} // namespace kestrune
