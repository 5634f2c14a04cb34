#pragma once

#include "MorseCore/Pillar.h"
#include "MorseCore/Subscription.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenuBar;
class QWindow;

namespace kestrune {

class AppNavigator;
class DraftStore;
class LibraryStore;
class SettingsStore;
class ControllerNavigation;
class InstrumentController;
class MachineBridge;
class MainToolbar;
class MainView;
class PlaceModules;
class ProgressStore;

// The application's one main window: the main view as its whole content, with the toolbar
// laid over the view's top so that the stage runs on underneath. The toolbar follows the
// navigator's place and turns its clicks into navigation, the settings window and the camera's
// reset. Closing the window hides it; it lives as long as its owner. Its frame is kept in the
// user's settings under the autosave name. Main thread only.
class MainWindowController final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int contentWidth = 610;
    static constexpr int contentHeight = 645;
    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 600;

    struct Collaborators {
        InstrumentController& controller;
        MachineBridge& bridge;
        // The panels of the places, built on the navigator.
        PlaceModules& places;
        // Without one the window makes its own, starting at Write.
        AppNavigator* navigator = nullptr;
        ProgressStore* progress = nullptr;
        std::optional<QImage> still;
        // Where the frame is kept; none keeps nothing.
        std::optional<QString> autosaveName;
        // The application's menu bar, which the window takes over.
        QMenuBar* menuBar = nullptr;
        // Navigation for the pillars (none: Home) and the Library button; without them the
        // navigator is moved directly.
        std::function<void(std::optional<Pillar>)> onPillar;
        std::function<void()> onLibrary;
        // Opens the settings window; without it the Settings button is disabled.
        std::function<void()> onSettings;
        // The other stores whose failing saves the window's notice tells.
        SettingsStore* settings = nullptr;
        LibraryStore* library = nullptr;
        DraftStore* drafts = nullptr;
        // The data folder was opened read-only.
        bool readOnly = false;
    };

    explicit MainWindowController(Collaborators collaborators, QWidget* parent = nullptr);
    ~MainWindowController() override;

    MainView* view() const { return m_view; }
    MainToolbar* toolbar() const { return m_toolbar; }
    QWidget* content() const { return m_content; }
    AppNavigator& navigator() const { return *m_navigator; }

    // Whether the toolbar shows Home, the pillars and the Library (false during onboarding,
    // when the bar shows the title, Reset View and Settings).
    bool showsNavigation() const { return m_showsNavigation; }
    void showNavigation(bool shown);
    // The pillar the toolbar shows as selected.
    std::optional<Pillar> pillar() const { return m_pillar; }

    // The toolbar's actions.
    void pillarChosen(int index);
    void goHome();
    void showLibrary();
    void resetView();
    void showSettings();

    // Gives the keyboard back to the instrument: the focus goes to the content, which is no
    // control, so Space keys until the user moves the focus with Tab or a click.
    void giveKeyboardToInstrument();

    // Keeps the frame under the autosave name: when the window closes and at quit, not on
    // every move, so a drag writes nothing.
    void saveFrame() const;

signals:
    // The user closes the window (it is only hidden).
    void willClose();

protected:
    bool event(QEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const Place& place);
    void restoreFrame();
    // Watches the window of ours that has the focus, if it is not this one, for its hiding.
    void followFocusWindow(QWindow* window);
    // Activates this window when the X server says no window holds the focus (the keys follow
    // the pointer, or go nowhere).
    void takeFocusBack();
    // Watches the menu that held the keys as the focus came to this window, for its closing.
    void followPopup(QWidget* popup);
    // Moves this window's filter from what `watched` holds to `next`.
    template <class Watched>
    void watchOnly(QPointer<Watched>& watched, Watched* next);
    // Makes this window Qt's active one when it has the focus and no menu holds the keys.
    void takeKeysBack();
    // Gives the window's X window, as each is made, the window's colour as background.
    void paintNativeBackground();

    InstrumentController& m_controller;
    std::unique_ptr<ControllerNavigation> m_ownNavigation;
    std::unique_ptr<AppNavigator> m_ownNavigator;
    AppNavigator* m_navigator;
    std::function<void(std::optional<Pillar>)> m_onPillar;
    std::function<void()> m_onLibrary;
    std::function<void()> m_onSettings;
    std::optional<QString> m_autosaveName;
    bool m_showsNavigation = true;
    std::optional<Pillar> m_pillar;
    bool m_built = false;
    QWidget* m_content;
    MainView* m_view;
    MainToolbar* m_toolbar;
    Subscription m_place;
    QPointer<QWindow> m_focusWindow;
    QPointer<QWidget> m_popup;
};

} // namespace kestrune
