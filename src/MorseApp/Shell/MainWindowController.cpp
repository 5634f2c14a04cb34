#include "MorseApp/Shell/MainWindowController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Linux/X11KeyWindow.h"
#include "MorseApp/Instrument/KeyingLog.h"
#include "MorseWidgets/ControlFocus.h"
#include "MorseCore/AppIdentity.h"
#include "MorseApp/Shell/MainToolbar.h"
#include "MorseApp/Shell/MainView.h"
#include "MorseApp/Shell/Linux/X11WindowBackground.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Kit/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <utility>

namespace kestrune {

MainWindowController::MainWindowController(Collaborators collaborators, QWidget* parent)
    : QMainWindow(parent)
    , m_controller(collaborators.controller)
    , m_navigator(collaborators.navigator)
    , m_onPillar(std::move(collaborators.onPillar))
    , m_onLibrary(std::move(collaborators.onLibrary))
    , m_onSettings(std::move(collaborators.onSettings))
    , m_autosaveName(std::move(collaborators.autosaveName))
    , m_content(new QWidget(this)) {
    setWindowTitle(Identity::text(Identity::name));
    // Closing only hides the window; its owner keeps it for the life of the process.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = Theme::lightPalette();
    palette.setColor(QPalette::Window, Theme::nsStudio());
    setPalette(palette);
    setAutoFillBackground(true);

    if (!m_navigator) {
        m_ownNavigation = std::make_unique<ControllerNavigation>(m_controller);
        m_ownNavigator = std::make_unique<AppNavigator>(*m_ownNavigation, Place::makeWrite());
        m_navigator = m_ownNavigator.get();
    }
    if (!m_onPillar) {
        m_onPillar = [this](std::optional<Pillar> pillar) {
            if (!pillar) {
                m_navigator->go(Place::makeHome());
                return;
            }
            switch (*pillar) {
            case Pillar::learn:
                m_navigator->go(Place::makeLearn(m_navigator->learnTab()));
                return;
            case Pillar::write:
                m_navigator->go(Place::makeWrite());
                return;
            case Pillar::transcribe:
                m_navigator->go(Place::makeTranscribe());
                return;
            }
        };
    }
    if (!m_onLibrary) {
        m_onLibrary = [this] { m_navigator->go(Place::makeLibrary()); };
    }

    const QSize minimum(minimumWidth, minimumHeight);
    // Made first, so that Tab reaches the toolbar before the stage and the place's panel, as
    // they stand on the screen (a panel made later joins the end of the order).
    m_toolbar = new MainToolbar(m_content);
    m_view = new MainView(MainView::Collaborators{.navigator = *m_navigator,
                                                  .bridge = collaborators.bridge,
                                                  .places = collaborators.places,
                                                  .progress = collaborators.progress,
                                                  .still = std::move(collaborators.still),
                                                  .minimum = minimum,
                                                  .settings = collaborators.settings,
                                                  .library = collaborators.library,
                                                  .drafts = collaborators.drafts,
                                                  .readOnly = collaborators.readOnly},
                          m_content);
    m_toolbar->raise();
    m_content->setMinimumSize(minimum);
    m_content->installEventFilter(this);
    setCentralWidget(m_content);
    if (collaborators.menuBar) {
        setMenuBar(collaborators.menuBar);
    }

    m_toolbar->onPillarClicked = [this](int index) { pillarChosen(index); };
    m_toolbar->onHome = [this] { goHome(); };
    m_toolbar->onLibrary = [this] { showLibrary(); };
    m_toolbar->onResetView = [this] { resetView(); };
    m_toolbar->onSettings = [this] { showSettings(); };
    m_toolbar->button(MainToolbar::Button::settings)->setEnabled(static_cast<bool>(m_onSettings));

    // The content is 610 × 645; the menu bar, when the window shows one, comes on top.
    resize(contentWidth, contentHeight);
    if (layout()) {
        layout()->activate();
    }
    resize(contentWidth, contentHeight + (height() - m_content->height()));
    // Centred, its top on the screen even where the screen is smaller than the window.
    WindowPlacement::centre(*this);
    restoreFrame();
    m_built = true;

    m_place = m_navigator->subscribe([this](const Place& place) { follow(place); });
    ControlFocus::logFocusWithin(*this, keyingLog);
    // Another window of ours that takes the focus (Settings) is watched for its hiding.
    followFocusWindow(QGuiApplication::focusWindow());
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &MainWindowController::followFocusWindow);
}

MainWindowController::~MainWindowController() {
    followFocusWindow(nullptr);
    followPopup(nullptr);
    m_place.reset();
    m_built = false;
}

void MainWindowController::followFocusWindow(QWindow* window) {
    if (window == windowHandle()) {
        // Come while a menu's grab held the keys (the X server's NotifyWhileGrabbed), the focus
        // moves Qt's focus window but not its active window, which stays the one before, even
        // hidden: this window would take no Tab, no shortcut and no typing until activated
        // anew. It takes its keys back once the menu goes.
        followPopup(QApplication::activePopupWidget());
        window = nullptr;
    }
    watchOnly(m_focusWindow, window);
}

void MainWindowController::followPopup(QWidget* popup) {
    watchOnly(m_popup, popup);
}

template <class Watched>
void MainWindowController::watchOnly(QPointer<Watched>& watched, Watched* next) {
    if (next == watched) {
        return;
    }
    if (watched) {
        watched->removeEventFilter(this);
    }
    watched = next;
    if (watched) {
        watched->installEventFilter(this);
    }
}

void MainWindowController::takeKeysBack() {
    followPopup(nullptr);
    // A menu under the one that closed still holds the keys: its closing decides.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        followPopup(popup);
        return;
    }
    if (isVisible() && !isActiveWindow() && QGuiApplication::focusWindow() == windowHandle()) {
        QApplication::setActiveWindow(this);
    }
}

void MainWindowController::takeFocusBack() {
    // A window manager gives the focus back to this window when Settings (or another window of
    // ours) closes; with none the X focus falls to the root, where the keys follow the pointer:
    // Qt then counts no window active, and this window takes the keys with neither its
    // shortcuts nor its focus ring. It takes the focus back, unless another window took it.
    if (!isVisible() || isMinimized() || isActiveWindow()) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && X11KeyWindow::focusUnclaimed(x11->connection())) {
        activateWindow();
    }
}

void MainWindowController::follow(const Place& place) {
    m_pillar = pillarOf(place);
    m_toolbar->select(m_pillar);
    showNavigation(place.kind != Place::Kind::onboarding);
}

void MainWindowController::showNavigation(bool shown) {
    if (shown == m_showsNavigation) {
        return;
    }
    m_showsNavigation = shown;
    m_toolbar->setNavigation(shown);
}

void MainWindowController::pillarChosen(int index) {
    const std::optional<Pillar> chosen =
        index >= 0 && index <= 2 ? std::optional(static_cast<Pillar>(index)) : std::nullopt;
    m_pillar = chosen;
    if (m_onPillar) {
        m_onPillar(chosen);
    }
    // A navigation that did not happen must not leave the wrong pillar shown.
    const std::optional<Pillar> now = pillarOf(m_navigator->place());
    if (now == chosen) {
        return;
    }
    m_pillar = now;
    m_toolbar->select(now);
}

void MainWindowController::goHome() {
    m_pillar = std::nullopt;
    m_toolbar->select(std::nullopt);
    if (m_onPillar) {
        m_onPillar(std::nullopt);
    }
}

void MainWindowController::showLibrary() {
    if (m_onLibrary) {
        m_onLibrary();
    }
}

void MainWindowController::resetView() {
    m_controller.page().resetView();
}

void MainWindowController::showSettings() {
    if (m_onSettings) {
        m_onSettings();
    }
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Once its hiding has reached the X server.
    if (watched == m_focusWindow && event->type() == QEvent::Hide) {
        QTimer::singleShot(0, this, &MainWindowController::takeFocusBack);
    }
    // Once Qt has let go of the menu.
    if (watched == m_popup && event->type() == QEvent::Hide) {
        QTimer::singleShot(0, this, &MainWindowController::takeKeysBack);
    }
    if (watched == m_content && event->type() == QEvent::Resize) {
        const QSize size = m_content->size();
        m_view->setGeometry(0, 0, size.width(), size.height());
        m_toolbar->setGeometry(0, 0, size.width(), MainToolbar::barHeight);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowController::giveKeyboardToInstrument() {
    m_content->setFocus(Qt::OtherFocusReason);
}

bool MainWindowController::event(QEvent* event) {
    // Qt sends WinIdChange whenever it makes the window's native window or destroys it: at each
    // show after a close, and when the engine's render child turns the window to an OpenGL one.
    if (event->type() == QEvent::WinIdChange) {
        paintNativeBackground();
    }
    return QMainWindow::event(event);
}

void MainWindowController::paintNativeBackground() {
    // A grown window shows its own colour, not black, until its picture at the new size comes.
    if (const WId made = internalWinId(); made != 0) {
        setX11WindowBackground(made, palette().color(QPalette::Window));
    }
}

void MainWindowController::changeEvent(QEvent* event) {
    // A window activated with nothing focused, or with a focus widget hidden or disabled
    // meanwhile, hands the focus to its first Tab stop, which is a toolbar button: Space would
    // press it instead of keying. The content takes it instead, which is no control, so Space
    // keys until the user moves the focus with Tab.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        (!focusWidget() || ControlFocus::vanishing(focusWidget()))) {
        giveKeyboardToInstrument();
    }
    if (event->type() == QEvent::PaletteChange) {
        paintNativeBackground();
    }
    QMainWindow::changeEvent(event);
}

bool MainWindowController::focusNextPrevChild(bool next) {
    // Qt asks this both for Tab and when the focused widget is hidden or disabled (a panel
    // replaced, a button that goes as it is clicked): then it would pass the focus on along the
    // Tab chain to another control, where Space would press it. Only the user's Tab goes there.
    if (ControlFocus::vanishing(QApplication::focusWidget()) &&
        QApplication::focusWidget()->window() == this) {
        giveKeyboardToInstrument();
        return true;
    }
    // Tab in this window while Qt counts it inactive, the keys following the pointer into it:
    // the focus the keyboard moves must show, and rings follow activation.
    if (!isActiveWindow()) {
        takeFocusBack();
    }
    return QMainWindow::focusNextPrevChild(next);
}

void MainWindowController::keyPressEvent(QKeyEvent* event) {
    // An Escape no control took: a user who tabbed to a control by mistake keys again without
    // the mouse. A menu or a popup takes its own Escape before the window sees it.
    if (event->key() == Qt::Key_Escape &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        ControlFocus::isControl(focusWidget())) {
        giveKeyboardToInstrument();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    emit willClose();
    saveFrame();
    event->accept();
}

void MainWindowController::saveFrame() const {
    if (!m_built || !m_autosaveName || m_autosaveName->isEmpty()) {
        return;
    }
    QSettings settings(Identity::text(Identity::name), Identity::text(Identity::name));
    settings.setValue(*m_autosaveName, saveGeometry());
}

void MainWindowController::restoreFrame() {
    if (!m_autosaveName || m_autosaveName->isEmpty()) {
        return;
    }
    const QSettings settings(Identity::text(Identity::name), Identity::text(Identity::name));
    const QByteArray frame = settings.value(*m_autosaveName).toByteArray();
    if (!frame.isEmpty()) {
        // A frame that does not read leaves the centred default.
        restoreGeometry(frame);
    }
}

} // namespace kestrune
