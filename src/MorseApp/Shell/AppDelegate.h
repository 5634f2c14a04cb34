#pragma once

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Instrument/Views/KeyEvent.h"
#include "MorseApp/Shell/LaunchOptions.h"
#include "MorseApp/Shell/MainMenu.h"
#include "MorseApp/Settings/SettingsWindowController.h"
#include "MorseApp/Shell/SoundLifecycle.h"
#include "MorseApp/Shell/StartupNotice.h"
#include "MorseApp/Stores/RecordFile.h"
#include "MorseApp/TypeAnywhere/AnywherePlatform.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Subscription.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QClipboard;
class QSettings;

namespace kestrune {

class AnywhereController;
class AnywherePermissionWindow;
class AppNavigator;
class AudioBackend;
class ControllerNavigation;
class DraftStore;
class InstrumentController;
class KeyInput;
class KeyLatencyProbe;
class LiveUpdates;
class KeyRecorder;
class RealtimePriority;
class KeyboardState;
class LibraryStore;
class MachineBridge;
class MainWindowController;
class MorseEngine;
class PillPanel;
class PlaceModule;
class PlaceModules;
class PlaceText;
class ProgressStore;
class SettingsStore;
class ShareWiring;
class SoundCore;
class StatusMenu;
class SystemTray;
class TerminationSignal;

// Owns every long-lived object of the application: builds them in one fixed order when launch
// finishes, joins them, builds the place modules (PlaceModules::standard), opens the first place
// and shows the main window; applies each settings record; performs the menu's own commands;
// and at quit ends the instrument, stops key input, writes the stores and stops the audio
// engine, in that order. What a place builds, shows and offers is its module's; the delegate
// hands the menu and the key hooks to the module of the place in front. Objects whose
// subsystems this build does not have (sharing, Type Anywhere, updates) stay absent, and every
// step that needs one is skipped. Main thread only; every action it installs holds it weakly.
class AppDelegate final : public QObject, public MenuTarget {
    Q_OBJECT

public:
    // What the delegate takes from outside; the live values come from live().
    struct Setup {
        LaunchOptions options;
        // The data folder when the options name no settings directory.
        QString supportDirectory;
        // The sound output the engine plays on.
        std::function<std::unique_ptr<AudioBackend>()> audioBackend;
        // Every store's file writer (settings, progress and its backups, Library, drafts).
        FileWriter fileWriter = AtomicFile::write;
        // A picture of the machine on the stage instead of the live page.
        std::optional<QImage> still;
        // Key state for the key input; none asks the display server.
        std::shared_ptr<KeyboardState> keyboard;
        // The application's activity for the sound lifecycle; none follows the application.
        SoundLifecycle::ActivitySource activity;
        std::function<bool()> isActive;
        // Where copies go; none is the system clipboard.
        QClipboard* clipboard = nullptr;
        // The running executable, which tells a self-contained install from a build tree.
        QString executablePath;
        // Where "updatesAutomatic" and "updatesCheckedAt" live; none is the user's settings.
        QString updateDefaultsPath;
        // The update feed; none is the product's own.
        QString updateFeedURL;
        // The data folder could not be locked or written and the user chose to open it
        // read-only: every store reads, every save fails and is shown, nothing is written.
        bool readOnly = false;
        // Tells the user, once at launch, of the files that could not be read; none shows a
        // message over the main window.
        std::function<void(const StartupNotice&)> tell;

        // The standard launch: options from the environment, the user's data folder, the
        // PulseAudio output.
        static Setup live();
    };

    explicit AppDelegate(Setup setup, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Called once each, in this order, before the event loop runs.
    void buildMenu();
    void startUp();

    // Applies a settings record to the sound, the instrument and the machine's finish.
    void apply(const AppSettings& settings);
    // Onboarding for a new learner, home once onboarding is done; a harness run's own place.
    void openFirstPlace();
    // Shows the main window again (also after it was closed or minimised).
    void showMainWindow();
    // The settings window, made on first use and kept for the rest of the run; needs the store.
    SettingsWindowController& settingsWindowController();
    // Opens the settings window on the given tab, or on the one it last showed; before it shows,
    // it moves beside a visible main window whose upper part it would hide.
    void showSettings(std::optional<SettingsWindowController::Tab> tab = std::nullopt);
    // The settings window once it has been made.
    SettingsWindowController* settingsWindow() const { return m_settingsWindow.get(); }
    // The files the stores could not use when they read them, and where each is now.
    std::vector<UnreadFile> unreadFiles() const;
    // Every road of ours to quit ends here (the menu and Ctrl+Q, the tray, SIGTERM and SIGINT,
    // the last window closing, an update's relaunch): the share under way is cancelled and its
    // files go, then the event loop ends with 0, whatever a window would say to a close. The
    // session's end is Qt's own quit, which closes every window first (the share's sheet and the
    // main window cancel the share as they close). shutDown() follows either, on aboutToQuit.
    void quit();
    // The quit sequence, once, as the event loop ends: Type Anywhere, Learn (its practice
    // settles), sharing, the instrument, key input, the stores, the engine.
    void shutDown();
    // As the main window closes: Learn stops and the Library's rename ends, then the progress
    // and the drafts are written, then a share under way is cancelled.
    void mainWindowWillClose();
    // Settles the places (Learn stops, a rename ends), then writes every store that has
    // something waiting: the settings (only when a write is waiting), the progress, the Library
    // and the drafts. Also what an update's install runs first.
    void flushStores();
    // Whether closing the last window ends the application: not while Type Anywhere needs the
    // process (it is on, paused or waiting for access), tray or no tray; starting Kestrune again
    // brings the window back. In every other case it quits.
    bool shouldTerminateAfterLastWindowClosed() const;

    // Builds Type Anywhere: its controller with an instrument of its own over the session's
    // services (none act in a harness or test run), the pill and the tray item.
    void startTypeAnywhere();
    // The window that says what Type Anywhere needs and lets the user try it; made again after
    // it closed.
    void showAnywherePermission();
    AnywhereController* anywhere() const { return m_anywhere.get(); }
    StatusMenu* statusMenu() const { return m_statusMenu.get(); }
    PillPanel* pillPanel() const { return m_pillPanel.get(); }
    AnywherePermissionWindow* permissionWindow() const { return m_permissionWindow.get(); }

    // Builds the updater of a self-contained install with a valid build number and starts its
    // schedule; a build tree or a distribution's package has none.
    void startUpdates();
    // The updater of this run, if any.
    LiveUpdates* updates() const { return m_updates.get(); }
    // The executable to start once this run has ended (after an update), or empty.
    QString relaunchExecutable() const { return m_relaunch; }

    // The key hooks of the key input, answered by the module of the place in front: each answers
    // whether the event was taken, and takes none from a window other than the main window.
    bool answerKey(const KeyEvent& event);
    bool composeKey(const KeyEvent& event);
    bool composeTyping(const KeyEvent& event);

    // What the current place offers the edit commands, as its module says.
    PlaceText* placeText() const;

    // MenuTarget.
    MenuState menuState() const override;
    void perform(MenuCommand command, int tag) override;

    const LaunchOptions& options() const { return m_setup.options; }
    // The data folder of this run.
    QString dataFolder() const;

    MainMenu* menu() const { return m_menu.get(); }
    TerminationSignal* termination() const { return m_termination.get(); }
    SettingsStore* store() const { return m_store.get(); }
    ProgressStore* progressStore() const { return m_progressStore.get(); }
    LibraryStore* libraryStore() const { return m_libraryStore.get(); }
    DraftStore* draftStore() const { return m_draftStore.get(); }
    SoundCore* core() const { return m_core.get(); }
    MorseEngine* engine() const { return m_engine.get(); }
    MachineBridge* bridge() const { return m_bridge.get(); }
    InstrumentController* controller() const { return m_controller.get(); }
    SoundLifecycle* lifecycle() const { return m_lifecycle.get(); }
    KeyInput* keyInput() const { return m_keyInput.get(); }
    KeyRecorder& recorder() const { return *m_recorder; }
    AppNavigator* navigator() const { return m_navigator.get(); }
    PlaceModules* places() const { return m_places.get(); }
    MainWindowController* mainWindow() const { return m_mainWindow.get(); }
    // Sharing, built at launch before the places.
    ShareWiring* share() const { return m_share.get(); }

    // The main window's frame autosave name for a run.
    static std::optional<QString> autosaveName(const LaunchOptions& options);

private:
    void startEngine();
    // Keys the main window's keys on their own thread and asks for the keying threads'
    // priority; what each got is logged.
    void startKeyingThreads();
    // Asks real-time scheduling for a keying or sound thread; the log says what it got.
    void raisePriority(pid_t thread, const char* name);
    void buildMainWindow();
    // One notice of every file the stores could not read, if any.
    void tellUnreadFiles();
    bool fromMainWindow(const KeyEvent& event) const;
    // The module of the place in front, for an event of the main window; none otherwise.
    PlaceModule* moduleInFront(const KeyEvent& event) const;
    QClipboard* clipboard() const;

    Setup m_setup;
    std::unique_ptr<KeyRecorder> m_recorder;
    std::unique_ptr<MainMenu> m_menu;
    std::unique_ptr<TerminationSignal> m_termination;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<ProgressStore> m_progressStore;
    std::unique_ptr<LibraryStore> m_libraryStore;
    std::unique_ptr<DraftStore> m_draftStore;
    std::shared_ptr<SoundCore> m_core;
    std::unique_ptr<MorseEngine> m_engine;
    std::shared_ptr<MachineBridge> m_bridge;
    std::unique_ptr<InstrumentController> m_controller;
    std::unique_ptr<SoundLifecycle> m_lifecycle;
    std::unique_ptr<KeyLatencyProbe> m_latency; // only while a benchmark asks for it
    std::unique_ptr<KeyInput> m_keyInput;
    std::unique_ptr<RealtimePriority> m_priority;
    std::vector<Subscription> m_subscriptions;
    std::unique_ptr<ControllerNavigation> m_navigation;
    std::unique_ptr<AppNavigator> m_navigator;
    std::unique_ptr<ShareWiring> m_share;
    std::unique_ptr<PlaceModules> m_places;
    std::unique_ptr<MainWindowController> m_mainWindow;
    std::unique_ptr<QSettings> m_updateDefaults;
    std::unique_ptr<LiveUpdates> m_updates;
    QString m_relaunch;
    // Type Anywhere: the session's services, the pill, the controller and its tray item.
    std::optional<AnywherePlatform> m_anywherePlatform;
    std::shared_ptr<PillPanel> m_pillPanel;
    std::unique_ptr<AnywhereController> m_anywhere;
    std::shared_ptr<SystemTray> m_statusBar;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<AnywherePermissionWindow> m_permissionWindow;
    Subscription m_permissionTapFailed;
    // Last, so that it goes before the store, the recorder and the updates it shows.
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
};

} // namespace kestrune
