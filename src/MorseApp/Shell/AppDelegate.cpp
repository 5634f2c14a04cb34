/*
 * Builds the running application out of its parts, joins them and takes them down again. startUp()
 * works in order of need: stores, sound, instrument, key input, Type Anywhere, places, main
 * window, and then the threads and updates that rely on these. After that, settings flow from the
 * store through a subscription into apply(), keys go from the main window to the place in front,
 * and menu commands enter through perform(). quit() only asks the event loop to end; shutDown()
 * stops the sources of new data before it writes the stores. Work reported by other threads is
 * posted to the main thread.
 */
#include "MorseApp/Shell/AppDelegate.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Views/KeyInput.h"
#include "MorseApp/Instrument/KeyLatencyProbe.h"
#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseApp/Instrument/Linux/RealtimePriority.h"
#include "MorseApp/Instrument/Views/Linux/XInputKeyThread.h"
#include "MorseCore/MainQueue.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Settings/SettingsPlacement.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseCore/AppIdentity.h"
#include "MorseApp/Shell/KestruneApp.h"
#include "MorseApp/Shell/LogCategories.h"
#include "MorseApp/Shell/MainWindowController.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Share/ShareController.h"
#include "MorseApp/Shell/ShareWiring.h"
#include "MorseApp/Shell/TerminationSignal.h"
#include "MorseApp/Settings/AnywhereSettingsTab.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/Views/AnywherePermissionWindow.h"
#include "MorseApp/TypeAnywhere/Views/PillPanel.h"
#include "MorseApp/TypeAnywhere/Views/StatusGlyph.h"
#include "MorseApp/TypeAnywhere/Views/StatusMenu.h"
#include "MorseApp/TypeAnywhere/Views/SystemTray.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Instrument/KeyNames.h"
#include "MorseAudio/Linux/PulseBackend.h"
#include "MorseAudio/MorseEngine.h"
#include "MorseAudio/SoundCore.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseApp/Updates/LiveUpdates.h"
#include "MorseApp/TypeAnywhere/Linux/LogindSession.h"
#include "MorseMachine/MachineBridge.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QUrl>

#include <unistd.h>

namespace kestrune {

// Fills in what a normal launch needs and leaves the other members at their defaults, which the
// code below reads as "use the real thing": an empty clipboard, for example, means the system's.
AppDelegate::Setup AppDelegate::Setup::live() {
    Setup setup;
    setup.options = LaunchOptions::standard();
    setup.supportDirectory = KestruneApp::supportDirectory();
    setup.audioBackend = [] { return std::make_unique<PulseBackend>(); };
    return setup;
}

AppDelegate::AppDelegate(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_recorder(std::make_unique<KeyRecorder>()) {
    // A setup that brings its own writer keeps it; otherwise files are written atomically. From
    // here on fileWriter can be called without a check.
    if (!m_setup.fileWriter) {
        m_setup.fileWriter = AtomicFile::write;
    }
}

// Defined here, where the classes held by unique_ptr are complete, as deleting them requires.
AppDelegate::~AppDelegate() = default;

namespace {

// Has the signature of a FileWriter, so the stores take it like any other writer. It touches no
// file and reports each save as failed because the run is read-only.
std::expected<void, FileError> refuseWrite(const QByteArray&, const QString&) {
    return std::unexpected(FileError{FileErrorKind::readOnlyRun});
}

} // namespace

// Gathers the files in a fixed order: settings, progress, library. A store that is not built yet
// adds nothing, so the list may be asked for at any time and may be empty.
std::vector<UnreadFile> AppDelegate::unreadFiles() const {
    std::vector<UnreadFile> files;
    for (const std::vector<UnreadFile>* some :
         {m_store ? &m_store->unread() : nullptr,
          m_progressStore ? &m_progressStore->unread() : nullptr,
          m_libraryStore ? &m_libraryStore->unread() : nullptr}) {
        if (some) {
            files.insert(files.end(), some->begin(), some->end());
        }
    }
    return files;
}

// Called once the main window is built, as the box takes it for its parent. With no notice to
// give, nothing appears; a setup with its own `tell` gets the notice in place of the box.
void AppDelegate::tellUnreadFiles() {
    const std::optional<StartupNotice> notice = StartupNotice::unreadFiles(unreadFiles());
    if (!notice) {
        return;
    }
    if (m_setup.tell) {
        m_setup.tell(*notice);
        return;
    }
    // Over the main window, without holding up the launch.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kestrune"), notice->headline,
                                QMessageBox::Ok, m_mainWindow.get());
    box->setInformativeText(notice->explanation);
    // The explanation names files in the data folder, whose path may look like markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    // The box is made with new and shown without waiting, so it has to delete itself when it
    // closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), which would run a nested event loop and keep
    // startUp() from reaching the keying threads.
    box->open();
}

// A settings directory named in the launch options wins over the usual support folder. The stores
// and the updates both take their folder from here, so they agree on it.
QString AppDelegate::dataFolder() const {
    return m_setup.options.settingsDirectory.value_or(m_setup.supportDirectory);
}

// The walkthrough is asked about first: a run that is both a walkthrough and silent still gets the
// walkthrough's name. The separate name keeps its window frame apart from the user's own, and the
// measuring runs get no name at all.
std::optional<QString> AppDelegate::autosaveName(const LaunchOptions& options) {
    if (options.walkthrough) {
        return QStringLiteral("KestruneMainWindow.walkthrough");
    }
    if (options.latencyProbe || options.silentOnly) {
        return std::nullopt;
    }
    return QStringLiteral("KestruneMainWindow");
}

// Has to run before startUp(): buildMainWindow() hands over the menu bar that exists at that
// moment, and without a menu the window gets a null one.
void AppDelegate::buildMenu() {
    // The engine's log category is fixed under the application's subsystem already.
    m_menu = std::make_unique<MainMenu>(*this);
}

// The order of the steps matters, since later parts take references or raw pointers to earlier
// ones. The callbacks set up here hold `self`, which turns null when the delegate is destroyed,
// and test the parts they use, as some are built later than the callback.
void AppDelegate::startUp() {
    const LaunchOptions& options = m_setup.options;
    const QPointer<AppDelegate> self(this);

    // A test runner keeps SIGTERM's default action.
    if (!options.testProcess) {
        m_termination = std::make_unique<TerminationSignal>([self] {
            if (self) {
                self->quit();
            }
        });
        m_termination->start();
    }

    const QString folder = dataFolder();
    // Read-only, every save fails, and says so, in the stores' own way.
    const FileWriter writer = m_setup.readOnly ? FileWriter(&refuseWrite) : m_setup.fileWriter;
    const auto now = [] { return QDateTime::currentDateTimeUtc(); };
    m_store = std::make_unique<SettingsStore>(folder, nullptr, writer);
    // A copy of the record as it is at launch, used to build the parts below. Later changes reach
    // them through the subscription that calls apply().
    const AppSettings settings = m_store->settings();
    m_progressStore = std::make_unique<ProgressStore>(folder, nullptr, writer, writer, now);
    // Three cases, the strictest first. A read-only run refuses to delete even when it has its own
    // settings directory; a run with its own directory moves files to a Trash folder inside it;
    // the rest use the system's trash.
    LibraryStore::Trash trash =
        m_setup.readOnly
            ? LibraryStore::Trash([](const QString&) -> std::expected<QString, FileError> {
                  return std::unexpected(FileError{FileErrorKind::readOnlyRun});
              })
        : options.settingsDirectory
            ? LibraryStore::trash(QDir(folder).filePath(QStringLiteral("Trash")))
            : LibraryStore::trash(&LibraryStore::systemTrash, folder);
    m_libraryStore = std::make_unique<LibraryStore>(folder, std::move(trash), nullptr, writer, now);
    // A harness run without a directory of its own works on the usual data folder, so its drafts
    // are made inert. Given a settings directory, the same run keeps its drafts there as usual.
    const bool draftsInert = options.isHarnessRun() && !options.settingsDirectory;
    m_draftStore = std::make_unique<DraftStore>(folder, nullptr, draftsInert, writer);

    // One core is shared by the engine, the instrument, Type Anywhere and the latency probe. The
    // sound settings go in before the engine starts, so the first sound rendered already follows
    // them.
    m_core = std::make_shared<SoundCore>();
    m_core->apply(settings.sound);
    // The engine has to exist before the lifecycle below, which takes a reference to it. It exists
    // even when its start failed.
    startEngine();

    m_bridge = std::make_shared<MachineBridge>(liveScheduler(this));
    // The hand unit comes from the learning record, so the progress store has to be loaded before
    // the model is made.
    InstrumentModel model(settings.instrument, std::nullopt,
                          m_progressStore->progress().handUnit());
    m_controller = std::make_unique<InstrumentController>(std::move(model), m_core, m_bridge,
                                                          monotonicClock(), liveScheduler(this));
    m_controller->page().setFinish(settings.finish);

    m_lifecycle = std::make_unique<SoundLifecycle>(*m_engine, liveScheduler(this), m_setup.activity,
                                                   m_setup.isActive);

    // A press or a send starts a stopped output.
    const auto wakeSound = [self] {
        // The lifecycle is looked up at each press instead of being captured, so a call that finds
        // none does nothing.
        if (self && self->m_lifecycle) {
            self->m_lifecycle->engine().startIfStopped();
        }
    };
    connect(m_controller.get(), &InstrumentController::pressed, this, wakeSound);
    connect(&m_controller->sender(), &MachineSender::sendBegan, this, wakeSound);
    // Asked anew at each use, as the latency can change with the output. Without an engine the
    // answer is 0, which means no delay.
    m_controller->sender().setOutputLatency(
        [self] { return self && self->m_engine ? self->m_engine->cachedOutputLatency() : 0.0; });
    connect(m_bridge.get(), &MachineBridge::pageEvent, this, [self](const MachineEvent& event) {
        if (self && self->m_controller) {
            self->m_controller->machineEvent(event);
        }
    });

    KeyInput::Services keys;
    // Captured as a plain pointer by the binding hooks below, so the store has to outlive the key
    // input that holds them.
    SettingsStore* store = m_store.get();
    keys.bindings.binding = [store] { return store->settings().binding; };
    // Changes the binding alone, inside the store's current record, so that a setting changed
    // elsewhere in the meantime is not overwritten by an old copy.
    keys.bindings.setBinding = [store](const KeyBinding& binding) {
        store->modify([&binding](AppSettings& changed) { changed.binding = binding; });
    };
    // Narrows the whole record to its binding. The receiver is called for each record the store
    // reports, even when another setting changed and the binding is the same as before.
    keys.bindings.subscribe = [store](std::function<void(const KeyBinding&)> receiver) {
        return store->subscribe(
            [receiver = std::move(receiver)](const AppSettings& all) { receiver(all.binding); });
    };
    keys.keyboard = m_setup.keyboard;
    // The probe puts its own thread factory in place of the default one, so that it hears of keys
    // as the key thread reads them. It has to be set before the services move into the key input.
    if (KeyLatencyProbe::enabled()) {
        m_latency = std::make_unique<KeyLatencyProbe>(m_core);
        keys.threads = XInputKeyThread::factory(m_latency->keyed());
    }
    // The places are built below; each hook asks the place in front when a key comes.
    keys.answerKey = [self](const KeyEvent& event) { return self && self->answerKey(event); };
    keys.composeKey = [self](const KeyEvent& event) { return self && self->composeKey(event); };
    keys.composeTyping = [self](const KeyEvent& event) {
        return self && self->composeTyping(event);
    };
    // Key input starts before there is a navigator or a window. Until both exist, moduleInFront()
    // gives null and the three hooks above answer false.
    m_keyInput = std::make_unique<KeyInput>(*m_controller, *m_recorder, std::move(keys));
    m_keyInput->start();

    // Needs the settings and progress stores, the sound core and the lifecycle, all built by now.
    startTypeAnywhere();

    // Every distinct record, the current one first.
    auto applied = std::make_shared<std::optional<AppSettings>>();
    // The empty optional equals no record, so the first one gets through; after it, a record equal
    // to the last is dropped. The first call can come while m_places is still null, and apply()
    // then takes the instrument settings as they stand.
    m_subscriptions.push_back(m_store->subscribe([self, applied](const AppSettings& record) {
        if (!self || *applied == record) {
            return;
        }
        *applied = record;
        self->apply(record);
    }));

    m_share = std::make_unique<ShareWiring>(*m_store);

    // Each place routes the instrument as its module says.
    m_places = std::make_unique<PlaceModules>(PlaceModules::standard(*m_controller));
    m_navigation = std::make_unique<ControllerNavigation>(*m_controller);
    // The routing function keeps a plain pointer to the places, so they have to stay alive as long
    // as the navigator can ask for a route.
    m_navigator = std::make_unique<AppNavigator>(
        *m_navigation, Place::makeHome(),
        [places = m_places.get()](const Place& place) { return places->routing(place); });
    m_places->build(PlaceParts{
        .controller = *m_controller,
        .store = *m_store,
        .navigator = *m_navigator,
        .progress = m_progressStore.get(),
        .recorder = m_recorder.get(),
        .library = m_libraryStore.get(),
        .drafts = m_draftStore.get(),
        .share = &m_share->controller(),
    });

    // Comes after the places are built and before the share is connected, since the share needs
    // the window itself.
    buildMainWindow();
    // The hook brings the main window forward and answers whether it can be seen, so that a share
    // has a window to appear over. It answers false when the window is gone.
    m_share->connect(*m_places, *m_controller, *m_navigator, *m_mainWindow, [self] {
        if (!self || !self->m_mainWindow) {
            return false;
        }
        self->showMainWindow();
        return self->m_mainWindow->isVisible();
    });
    // The first place is chosen before the window shows, so the user does not see one place
    // replaced by another at launch.
    openFirstPlace();

    m_keyInput->observe(m_mainWindow.get());
    connect(m_mainWindow.get(), &MainWindowController::willClose, this, [self] {
        if (self) {
            self->mainWindowWillClose();
        }
    });
    // Closing the last window quits, unless something else keeps the application reachable.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Qt still sends this signal with its own quitting switched off, so the decision is made here,
    // by asking whether Type Anywhere is in use.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [self] {
        if (self && self->shouldTerminateAfterLastWindowClosed()) {
            self->quit();
        }
    });
    // A session that ends may end the process without a word after this: what is waiting is
    // written now. The share goes only with the quit itself, as the session may yet go on.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [self](QSessionManager&) {
        if (self) {
            self->flushStores();
        }
    });

    // A walkthrough does not get its window shown here; the window is built and has its place all
    // the same.
    if (!options.walkthrough) {
        showMainWindow();
    }
    tellUnreadFiles();
    startKeyingThreads();
    // Test and measuring runs look for no updates, so they neither touch the network for them nor
    // have the application replaced under them.
    if (!options.testProcess && !options.latencyProbe && !options.triggerCensus &&
        !options.walkthrough && !options.silentOnly) {
        startUpdates();
    }
}

// Builds Type Anywhere, its pill, its tray item and its links to the session. A second call
// returns at once, as it would connect each signal twice.
void AppDelegate::startTypeAnywhere() {
    if (m_anywhere) {
        return;
    }
    const LaunchOptions& options = m_setup.options;
    // In these runs the whole platform is replaced by one that does nothing but give the reason.
    // The objects around it are built as usual, so the code that uses m_anywhere needs no special
    // case.
    const bool inert = options.latencyProbe || options.walkthrough || options.silentOnly ||
                       options.triggerCensus || options.testProcess;
    m_anywherePlatform = inert ? inertAnywherePlatform(QStringLiteral(
                                     "Type Anywhere does not act in a test or measuring run."))
                               : sessionAnywherePlatform();
    // The member keeps the platform alive past this method: the permission window and the settings
    // tab take their opener from it later.
    const AnywherePlatform& platform = *m_anywherePlatform;
    const QPointer<AppDelegate> self(this);
    // The tap's thread sounds the straight key and the instrument's keyer the paddles: each is
    // raised as the main instrument's keying threads are, the tap's each time it starts.
    platform.tap->onThreadStarted([self](pid_t thread) {
        // Posted to the main thread because raisePriority() creates its shared helper on first
        // use, without a lock.
        MainQueue::post([self, thread] {
            if (self) {
                self->raisePriority(thread, "Type Anywhere tap");
            }
        });
    });

    // The panel is kept as a member and also shared with the pill machine, which drives it.
    m_pillPanel = std::make_shared<PillPanel>(liveScheduler(this));
    auto pill = std::make_shared<PillMachine>(m_pillPanel, monotonicClock(), liveScheduler(this));

    AnywhereController::Services services;
    services.settings = m_store.get();
    services.handUnit = m_progressStore->progress().handUnit();
    services.sound = m_core;
    // The lifecycle outlives the controller, which goes first.
    services.engine = std::shared_ptr<EngineControl>(std::shared_ptr<void>(), m_lifecycle.get());
    services.poster = platform.poster;
    services.tap = platform.tap;
    services.trust = platform.trust;
    services.pill = pill;
    services.clock = monotonicClock();
    services.schedule = liveScheduler(this);
    services.secureInput = platform.secureInput;
    // The state at this moment only; changes after it come through the applicationStateChanged
    // connection below.
    services.appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    services.focus = platform.focus;
    services.runningApps = platform.runningApps;
    services.ownPID = static_cast<std::int32_t>(::getpid());
    services.focusedProcess = platform.focusedProcess;
    services.makeInstrument = &ControllerAnywhereInstrument::make;
    m_anywhere = std::make_unique<AnywhereController>(std::move(services));
    // The keyer's thread belongs to the instrument the controller has just made, so this can't
    // come earlier.
    raisePriority(m_anywhere->instrument().keyerThread(), "Type Anywhere keyer");
    connect(m_anywhere.get(), &AnywhereController::needsAccess, this,
            &AppDelegate::showAnywherePermission);
    // Our own windows in front take the typing only in the try field.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [self](Qt::ApplicationState state) {
                if (self && self->m_anywhere) {
                    // Passes our own process id when Kestrune becomes active. In any other state
                    // it passes no id, as Qt tells that we are not in front but not who is.
                    self->m_anywhere->applicationActivated(
                        state == Qt::ApplicationActive
                            ? std::optional<std::int32_t>(static_cast<std::int32_t>(::getpid()))
                            : std::nullopt);
                }
            });

    // The other edition may start or quit at any time; another application coming to the front
    // ends the run.
    followApplications(platform, *m_anywhere);

    // Nothing is typed while the machine sleeps, the screen is locked or another user's session
    // is in front; each ends the run.
    if (!inert) {
        // Owned by the delegate as its QObject parent, so it lives until the delegate goes. An
        // inert run doesn't create it and takes no notice of the session.
        auto* session = new LogindSession(QDBusConnection::systemBus(),
                                          qEnvironmentVariable("XDG_SESSION_ID"), this);
        connect(session, &LogindSession::awayChanged, this, [self](bool away) {
            if (self && self->m_anywhere) {
                self->m_anywhere->setSessionAway(away);
            }
        });
        // A request to lock ends the run at once, without waiting for the session to be reported
        // as away.
        connect(session, &LogindSession::lockRequested, this, [self] {
            if (self && self->m_anywhere) {
                self->m_anywhere->sessionInterrupted();
            }
        });
        // The signal tells of changes, so a session that is already away at launch has to be asked
        // for. Asking after connecting leaves no gap between the two.
        if (session->away()) {
            m_anywhere->setSessionAway(true);
        }
    }

    m_statusBar = std::make_shared<SystemTray>();
    m_statusMenu = std::make_unique<StatusMenu>(
        m_statusBar, *m_anywhere,
        [self] {
            if (self) {
                self->showMainWindow();
            }
        },
        [self] {
            if (self) {
                self->showSettings(SettingsWindowController::Tab::typeAnywhere);
            }
        });
    m_statusMenu->onQuit = [self] {
        if (self) {
            self->quit();
        }
    };
    // The tray item follows the setting, the current value first.
    auto shownBefore = std::make_shared<std::optional<bool>>();
    // Most settings changes have nothing to do with the tray, so only a changed value gets
    // through. The empty optional equals neither true nor false, so the first value is applied
    // even when it is false.
    m_subscriptions.push_back(m_store->subscribe([self, shownBefore](const AppSettings& record) {
        const bool shown = record.anywhere.showInMenuBar;
        if (!self || !self->m_statusMenu || *shownBefore == shown) {
            return;
        }
        *shownBefore = shown;
        self->m_statusMenu->shown = shown;
        self->m_statusMenu->updateVisibility();
    }));
}

// Shows the one permission window, making it if there is none. With the window already open, its
// key name is refreshed, trying begins again and it comes to the front.
void AppDelegate::showAnywherePermission() {
    if (!m_anywhere) {
        return;
    }
    const QPointer<AppDelegate> self(this);
    if (!m_permissionWindow) {
        m_permissionWindow = std::make_unique<AnywherePermissionWindow>(
            m_anywhere->monitor(), m_anywherePlatform->opener, m_anywherePlatform->unavailable);
        m_permissionWindow->onClose = [self] {
            if (!self || !self->m_anywhere) {
                return;
            }
            // Trying ends first and the subscription goes next, so nothing more is sent to the
            // window while it closes. Giving up the pointer lets the next call make a new window.
            self->m_anywhere->endTrying();
            self->m_permissionTapFailed.reset();
            // The window goes once its close event is done.
            if (AnywherePermissionWindow* window = self->m_permissionWindow.release()) {
                window->deleteLater();
            }
        };
        // The try field takes typing while its window has the keyboard, so each change of focus is
        // passed on.
        m_permissionWindow->onKeyChange = [self](bool isKey) {
            if (self && self->m_anywhere) {
                self->m_anywhere->setTryKey(isKey);
            }
        };
        AnywherePermissionWindow* window = m_permissionWindow.get();
        // Follows just the tapFailed part of the model. The window is held by a QPointer, so a
        // report that comes after its deletion is dropped.
        m_permissionTapFailed = m_anywhere->model().subscribePart(
            [](const AnywhereModel& model) { return model.tapFailed; },
            [window = QPointer(window)](bool failed) {
                if (window) {
                    window->setTapFailed(failed);
                }
            });
    }
    const AppSettings& settings = m_store->settings();
    const bool straight = settings.instrument.keying.kind == KeyingMode::Kind::straight;
    // Read at each call, as the key may have changed since the window was made. In straight mode
    // the window names the straight key; in the other modes it names the dah key.
    m_permissionWindow->keyName =
        KeyNames::name(straight ? settings.anywhere.straightKey : settings.anywhere.dahKey);
    m_permissionWindow->update();
    // Starts before the window is presented, with its focus as it is now. When presenting gives it
    // the keyboard, onKeyChange reports that.
    m_anywhere->beginTrying(m_permissionWindow->poster(), m_permissionWindow->isActiveWindow());
    m_permissionWindow->present();
}

// Both signals are connected before keyOnThread() at the end, so that the first start, or a
// failure to start, is not missed.
void AppDelegate::startKeyingThreads() {
    connect(m_keyInput.get(), &KeyInput::keyThreadStopped, this, [](const QString& why) {
        qCWarning(appLog, "keys are read on the main thread: %s", qUtf8Printable(why));
    });
    // A new key thread each time the main window's native window is made again (closed and
    // shown, moved to another screen) asks for the priority anew.
    const QPointer<AppDelegate> self(this);
    connect(m_keyInput.get(), &KeyInput::keyThreadStarted, this, [self] {
        if (!self || !self->m_keyInput) {
            return;
        }
        // The thread may have ended again before this runs, in which case there is no id and
        // nothing to raise.
        if (const std::optional<pid_t> keys = self->m_keyInput->keyThreadId()) {
            self->raisePriority(*keys, "key input");
        }
    });
    raisePriority(m_controller->keyerThread(), "keyer");
    m_keyInput->keyOnThread(m_mainWindow.get());
}

// Asks for the same priority for each thread that takes part in keying or sound. `name` is kept as
// a plain pointer until the answer comes, which may be after this returns, so callers have to pass
// a string literal.
void AppDelegate::raisePriority(pid_t thread, const char* name) {
    if (!m_priority) {
        // Made at the first request and kept, so that all threads go through one helper and one
        // bus connection.
        m_priority = std::make_unique<RealtimePriority>(QDBusConnection::systemBus());
    }
    const RealtimePriority::Wanted keying{PaddleKeyer::realTimePriority, PaddleKeyer::raisedNice};
    m_priority->raise(thread, keying, [name](const ThreadPriority& priority) {
        qCInfo(appLog, "%s thread: %s", name, qUtf8Printable(priority.describe()));
    });
}

// Does nothing when updates already run, when the build number gives no usable build, or when
// LiveUpdates declines to be made. m_updates then stays null, and the menu and the settings window
// go without updates.
void AppDelegate::startUpdates() {
    if (m_updates) {
        return;
    }
    const auto build = UpdateBuild::currentBuild(UpdateBuild::buildNumber());
    if (!build) {
        return;
    }
    // An empty path means the application's own settings; a setup may name an INI file instead.
    // The updates get a plain pointer to this object, so it has to outlive them.
    m_updateDefaults =
        m_setup.updateDefaultsPath.isEmpty()
            ? std::make_unique<QSettings>()
            : std::make_unique<QSettings>(m_setup.updateDefaultsPath, QSettings::IniFormat);
    const QPointer<AppDelegate> self(this);
    m_updates = LiveUpdates::make({
        .dataFolder = dataFolder(),
        .executablePath = m_setup.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                           : m_setup.executablePath,
        .build = *build,
        .publicKeyBase64 = UpdateBuild::publicKeyBase64(),
        .updateHost = Identity::text(Identity::updateHost),
        .feedURL = QUrl(m_setup.updateFeedURL.isEmpty() ? Identity::text(Identity::appcastURL)
                                                        : m_setup.updateFeedURL),
        .defaults = m_updateDefaults.get(),
        .share = m_share.get(),
        .prepare =
            [self] {
                // Writes the stores while the application goes on running, so that what the user
                // has done is on disk before the update goes further.
                if (self) {
                    self->flushStores();
                }
            },
        .relaunch =
            [self](const QString& executable) {
                // Starts nothing here: the path is kept, and the application quits in the usual
                // way, with its stores written by shutDown().
                if (self) {
                    self->m_relaunch = executable;
                    self->quit();
                }
            },
        .extraRoots = {},
    });
    if (!m_updates) {
        return;
    }
    m_updates->start();
}

// Makes the engine and tries to start it. The sound core has to exist already, as the engine keeps
// working on it.
void AppDelegate::startEngine() {
    std::unique_ptr<AudioBackend> backend =
        m_setup.audioBackend ? m_setup.audioBackend() : std::make_unique<PulseBackend>();
    // A key's sound waits for the render thread as much as for the keying threads: on a busy
    // machine an ordinary thread wakes tens of milliseconds late.
    const QPointer<AppDelegate> self(this);
    // Set before the backend moves into the engine, as afterwards it can't be reached from here
    // and the thread may already be running.
    backend->onRenderThread([self](pid_t thread) {
        // The report can come from the render thread, which must not wait; the request for
        // priority is therefore made on the main thread.
        MainQueue::post([self, thread] {
            if (self) {
                self->raisePriority(thread, "sound");
            }
        });
    });
    m_engine = std::make_unique<MorseEngine>(*m_core, std::move(backend));
    // A harness run starts the engine silently, so tests and measurements go through the engine
    // without being heard.
    const auto started =
        m_setup.options.isHarnessRun() ? m_engine->startSilently() : m_engine->start();
    if (!started) {
        // Start-up goes on without sound; the lifecycle and the next key press try again.
        qCCritical(appLog, "sound engine did not start: %s", started.error().message.c_str());
    }
}

// The window gets references to the controller, the bridge and the places, so these have to exist
// by now and outlive it. A missing menu or autosave name is allowed.
void AppDelegate::buildMainWindow() {
    const QPointer<AppDelegate> self(this);
    MainWindowController::Collaborators window{
        .controller = *m_controller,
        .bridge = *m_bridge,
        .places = *m_places,
        .navigator = m_navigator.get(),
        .progress = m_progressStore.get(),
        .still = m_setup.still,
        .autosaveName = autosaveName(m_setup.options),
        .menuBar = m_menu ? m_menu->bar() : nullptr,
        .onPillar = {},
        .onLibrary = {},
        .onSettings =
            [self] {
                if (self) {
                    self->showSettings();
                }
            },
        .settings = m_store.get(),
        .library = m_libraryStore.get(),
        .drafts = m_draftStore.get(),
        .readOnly = m_setup.readOnly,
    };
    m_mainWindow = std::make_unique<MainWindowController>(std::move(window));
}

// Called for each new record. It passes on sound, keying and finish, and the parts that are
// missing are skipped.
void AppDelegate::apply(const AppSettings& settings) {
    if (m_core) {
        m_core->apply(settings.sound);
    }
    if (m_controller) {
        // While onboarding runs it holds the straight key, whatever the record says.
        m_controller->apply(m_places ? m_places->keyed(settings.instrument) : settings.instrument);
        // An unknown finish shows "silver".
        m_controller->page().setFinish(settings.finish);
    }
}

void AppDelegate::openFirstPlace() {
    if (!m_navigator) {
        return;
    }
    // A place asked for by the harness comes before everything else, even on a machine where
    // onboarding was never finished.
    if (const auto place = m_setup.options.harnessPlace()) {
        m_navigator->go(*place);
        return;
    }
    // Without a progress store nothing says that onboarding was done, so it is shown.
    const bool onboarded = m_progressStore && m_progressStore->progress().onboardingDone;
    m_navigator->go(onboarded ? Place::makeHome() : Place::makeOnboarding());
}

void AppDelegate::showMainWindow() {
    if (!m_mainWindow) {
        return;
    }
    // Out of the minimised state alone: a window that was maximised comes back maximised.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

// Makes the window at the first request and keeps it. What it offers is settled then: the Type
// Anywhere page and the updates are there only if their parts already exist, and a later start
// does not add them.
SettingsWindowController& AppDelegate::settingsWindowController() {
    if (!m_settingsWindow) {
        std::optional<QString> autosave;
        // A test runner keeps no frame.
        if (!m_setup.options.testProcess) {
            autosave = QStringLiteral("KestruneSettingsWindow");
        }
        std::optional<SettingsWindowController::Page> typeAnywhere;
        if (m_anywhere) {
            typeAnywhere = SettingsWindowController::Page{
                new AnywhereSettingsTab(*m_store, *m_anywhere, m_anywherePlatform->opener),
                StatusGlyph::tinted(Theme::ink())};
        }
        m_settingsWindow = std::make_unique<SettingsWindowController>(
            SettingsWindowController::Parts{.store = *m_store,
                                            .recorder = *m_recorder,
                                            .typeAnywhere = std::move(typeAnywhere),
                                            .autosaveName = std::move(autosave),
                                            .keyNames = {},
                                            .updates = m_updates ? &m_updates->model() : nullptr});
    }
    return *m_settingsWindow;
}

// With no tab given, the window keeps the page it was on. The tab is chosen before the window
// shows, so the user doesn't see the page change.
void AppDelegate::showSettings(std::optional<SettingsWindowController::Tab> tab) {
    if (!m_store) {
        return;
    }
    SettingsWindowController& window = settingsWindowController();
    if (tab) {
        window.select(*tab);
    }
    // Placed in relation to the main window only while that one can be seen. Behind a closed or
    // minimised window there is nothing to sit beside, and the settings window stays where it was.
    if (m_mainWindow && m_mainWindow->isVisible() && !m_mainWindow->isMinimized()) {
        const QScreen* screen = m_mainWindow->screen();
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        // With no screen known at all there is no area to fit into, so the window is shown without
        // being moved.
        if (screen) {
            SettingsPlacement::place(window, *m_mainWindow, screen->availableGeometry());
        }
    }
    window.show();
    window.raise();
    window.activateWindow();
}

// Closing the window is not yet the end of the application. Keys, sound and Type Anywhere are left
// alone here, and lastWindowClosed decides whether to quit.
void AppDelegate::mainWindowWillClose() {
    // Learn stops first: a practice left open settles its answers into the learning record,
    // which is written at once, as the application may live on in the tray and be ended there.
    if (m_places) {
        m_places->settle();
    }
    if (m_progressStore) {
        m_progressStore->flush();
    }
    if (m_draftStore) {
        m_draftStore->flush();
    }
    // A share made behind a closed window has nowhere to land and keeps the machine busy.
    if (m_share) {
        m_share->cancel();
    }
}

// Returns to its caller: the loop ends once control is back in it, so code after a call to quit()
// still runs. A second call does no harm, as there is then no share left to cancel.
void AppDelegate::quit() {
    // Cancelled first, so that its sheet goes and no file of it is left half made.
    if (m_share) {
        m_share->cancel();
    }
    // Ends every event loop, a nested one included, and cannot be refused; shutDown() runs as
    // the main loop returns.
    QCoreApplication::exit(0);
}

// Takes the application down in one order: first what can still type, play or record, then the
// saving, then the sound. Each part is tested, since start-up may not have built it.
void AppDelegate::shutDown() {
    qCInfo(appLog, "quitting");
    if (m_anywhere) {
        // Type Anywhere goes first, so that no more text is sent to other applications while the
        // rest is taken down.
        m_anywhere->shutdown();
    }
    // Learn stops before anything it plays on goes: its practice settles into the record.
    if (m_places) {
        m_places->settle();
    }
    if (m_share) {
        // No partial file is left by a share the quit cuts short.
        m_share->cancel();
    }
    if (m_controller) {
        // Ends a send without its cut or its completion, lets go of the key, then tells the
        // send's owner.
        m_controller->releaseAll();
    }
    // Stopped before the stores are flushed, so that no later key can change what is being saved.
    if (m_keyInput) {
        m_keyInput->stop();
    }
    if (m_mainWindow) {
        m_mainWindow->saveFrame();
    }
    // Comes after the practice, the share and the keys have ended, so their last changes are part
    // of what is written.
    flushStores();
    if (m_engine) {
        // The output goes last, after releaseAll() has let go of the key.
        m_engine->stop();
    }
}

// Writes what is waiting and leaves the stores in use. It runs at the quit, when the session ends
// and before an update, so it has to be fit to be called more than once in a run.
void AppDelegate::flushStores() {
    // A running practice reaches the learning record, and a pending rename the Library, before
    // they are flushed.
    if (m_places) {
        m_places->settle();
    }
    if (m_store) {
        m_store->flush();
    }
    if (m_progressStore) {
        m_progressStore->flush();
    }
    if (m_libraryStore) {
        m_libraryStore->flush();
    }
    if (m_draftStore) {
        m_draftStore->flush();
    }
}

// True without Type Anywhere. With it, the three states below keep the application alive: closing
// the last window while it is on or paused leaves it running, while in another state it quits.
bool AppDelegate::shouldTerminateAfterLastWindowClosed() const {
    if (!m_anywhere) {
        return true;
    }
    const AnywhereState state = m_anywhere->state();
    // It keeps typing for the user with no window; starting Kestrune again shows the window.
    return !(state == AnywhereState::needsAccess || state == AnywhereState::on ||
             state == AnywhereState::paused);
}

// False for a key without a window, for one whose window is gone, and for one from the settings or
// permission window.
bool AppDelegate::fromMainWindow(const KeyEvent& event) const {
    return event.window && m_mainWindow && event.window.data() == m_mainWindow.get();
}

// Gives the module of the current place, or null when the key came from another window or no place
// is open yet. The places are not tested, as start-up makes them before the navigator.
PlaceModule* AppDelegate::moduleInFront(const KeyEvent& event) const {
    if (!fromMainWindow(event) || !m_navigator) {
        return nullptr;
    }
    return &m_places->module(m_navigator->place());
}

bool AppDelegate::answerKey(const KeyEvent& event) {
    PlaceModule* module = moduleInFront(event);
    // A module is returned only when there is a navigator, so it needs no test here. Without a
    // module the answer is false and the key is left to others.
    return module && module->answerKey(m_navigator->place(), event, m_mainWindow.get());
}

bool AppDelegate::composeKey(const KeyEvent& event) {
    PlaceModule* module = moduleInFront(event);
    return module && module->composeKey(m_navigator->place(), event);
}

bool AppDelegate::composeTyping(const KeyEvent& event) {
    PlaceModule* module = moduleInFront(event);
    return module && module->composeTyping(m_navigator->place(), event);
}

// The text the Edit commands work on. Without a navigator the places are asked with no place, and
// the result may be null, so each caller tests it.
PlaceText* AppDelegate::placeText() const {
    if (!m_places) {
        return nullptr;
    }
    return m_places->placeText(m_navigator ? std::optional<Place>(m_navigator->place())
                                           : std::nullopt);
}

// Collects afresh what the menus may offer now. Parts that don't exist leave their fields at the
// defaults.
MenuState AppDelegate::menuState() const {
    MenuState state;
    if (const PlaceText* text = placeText()) {
        state.placeText =
            MenuState::Text{text->offersText(), text->offersMorse(), text->canClear()};
    }
    if (m_places) {
        m_places->offerAnywhere(state);
    }
    if (m_navigator) {
        state.place = m_navigator->place();
        // The place in front comes after the general offers, so where both set the same field, its
        // value stands.
        m_places->module(*state.place).offer(*state.place, state);
    }
    state.settingsAvailable = m_store != nullptr;
    if (m_share) {
        // Reads the place set just above, so it has to follow that step. Without a navigator the
        // share is asked with no place.
        state.share = m_share->menuState(state.place);
    }
    if (m_updates) {
        state.updates = MenuState::Updates{m_updates->controller().canInstall(),
                                           m_updates->controller().state().kind ==
                                               UpdateController::State::Kind::checking};
    }
    return state;
}

// A clipboard given in the setup stands in for the system's, so a run can copy without touching
// what the user has there.
QClipboard* AppDelegate::clipboard() const {
    return m_setup.clipboard ? m_setup.clipboard : QGuiApplication::clipboard();
}

// Carries out one menu command. The menu may be older than the state, so each case tests again for
// the part it needs and does nothing without it. `tag` matters to the share command alone.
void AppDelegate::perform(MenuCommand command, int tag) {
    switch (command) {
    case MenuCommand::copy:
    case MenuCommand::copyText:
        if (PlaceText* text = placeText()) {
            ClipboardText::copy(text->copyableText(), clipboard());
        }
        return;
    case MenuCommand::copyMorse:
        if (PlaceText* text = placeText()) {
            ClipboardText::copy(text->copyableMorse(), clipboard());
        }
        return;
    case MenuCommand::clearText:
        if (PlaceText* text = placeText()) {
            text->clear();
        }
        return;
    case MenuCommand::resetView:
        if (m_controller) {
            m_controller->page().resetView();
        }
        return;
    case MenuCommand::showReference:
        // The window comes forward first: the command can be chosen while it is closed or
        // minimised, and the new place would otherwise open unseen.
        showMainWindow();
        if (m_navigator) {
            m_navigator->go(Place::makeLearn(LearnTab::reference));
        }
        return;
    case MenuCommand::showWelcome:
        showMainWindow();
        if (m_navigator) {
            m_navigator->go(Place::makeOnboarding());
        }
        return;
    case MenuCommand::showMainWindow:
        showMainWindow();
        return;
    case MenuCommand::settings:
        showSettings();
        return;
    case MenuCommand::undoDelete:
        if (m_places) {
            m_places->perform(command);
        }
        return;
    case MenuCommand::checkForUpdates:
        if (!m_updates) {
            return;
        }
        // One command does two jobs. With an update ready it installs it, and opens the General
        // settings if that can't go ahead; otherwise it opens them and then starts a check.
        if (m_updates->controller().canInstall()) {
            if (!m_updates->wiring().installUpdate()) {
                showSettings(SettingsWindowController::Tab::general);
            }
            return;
        }
        showSettings(SettingsWindowController::Tab::general);
        m_updates->model().checkNow();
        return;
    case MenuCommand::share:
        if (m_share && m_navigator) {
            // The tag tells the share which of its menu entries was chosen; the place tells it
            // what the user was looking at.
            m_share->perform(tag, m_navigator->place());
        }
        return;
    case MenuCommand::quit:
        quit();
        return;
    default:
        return;
    }
}

} // namespace kestrune
