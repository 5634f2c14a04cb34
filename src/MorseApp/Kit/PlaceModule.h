#pragma once

#include "MorseApp/Instrument/InstrumentRouting.h"
#include "MorseApp/Instrument/Views/KeyEvent.h"
#include "MorseApp/Kit/MenuState.h"
#include "MorseApp/Kit/ShareAccess.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/Place.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/ShareSubject.h"

#include <optional>

class QWidget;

namespace kestrune {

class AppNavigator;
class DraftStore;
class InstrumentController;
class KeyRecorder;
class LibraryStore;
class ProgressStore;
class SettingsStore;

// The long-lived parts every place builds on. Each outlives the place modules.
struct PlaceParts {
    // The main instrument, for the shell's own stand-ins and edit commands: a place module
    // reaches it only through the seam of its own folder, given to its constructor.
    InstrumentController& controller;
    SettingsStore& store;
    AppNavigator& navigator;
    ProgressStore* progress = nullptr;
    KeyRecorder* recorder = nullptr; // carried for the onboarding place
    LibraryStore* library = nullptr;
    DraftStore* drafts = nullptr;
    ShareAccess* share = nullptr; // what the places' share buttons reach; none without sharing
};

// A place of the main window as a module of its own folder: it builds its controller, makes its
// panel, routes the instrument for itself, says what the edit commands (Copy Text, Copy Morse,
// Clear) and its menu items offer, and answers the key hooks of key input while it is in front.
// The shell keeps one list of modules (Shell/PlaceModules.cpp); the delegate only builds and
// wires them, the main view asks them for panels. A module may show several places (the Learn
// tab, a lesson and a drill). Main thread only.
class PlaceModule {
public:
    virtual ~PlaceModule() = default;

    // Whether this module shows `place`.
    virtual bool shows(const Place& place) const = 0;
    // Builds the module's controller on the shared parts, once at launch, before the main window
    // and before the first place is gone to.
    virtual void build(const PlaceParts& parts) = 0;
    // The panel of `place`, new; the main view owns it. Only after build().
    virtual QWidget* makePanel(const Place& place) = 0;

    // How the instrument is routed in `place`: the navigator's standard routing
    // (AppNavigator::routing) unless the place says otherwise. Asked before build() too.
    virtual InstrumentRouting routing(const Place& place) const;
    // What the edit commands act on in `place`: the place's text, or its stage's; none (the
    // default) offers nothing.
    virtual PlaceText* placeText(const Place& place);
    // What the place's own menu items offer (its share site, Undo Delete); nothing by default.
    virtual void offer(const Place& place, MenuState& state) const;
    // What the module's menu items offer whatever place is in front (Undo Delete); nothing by
    // default.
    virtual void offerAnywhere(MenuState& state) const;
    // Performs a menu command that acts through the module's controller whatever place is in
    // front (Undo Delete); false, the default, when the module has nothing for it.
    virtual bool perform(MenuCommand command);
    // Sharing: the site `place` shares from, what a site of the module shares now, and whether
    // the site is busy (sending, replaying) so that the menu's share commands wait. None, none
    // and false by default.
    virtual std::optional<ShareSite> shareSite(const Place& place) const;
    virtual std::optional<ShareSubject> shareSubject(ShareSite site) const;
    virtual bool shareHeld(ShareSite site) const;
    // Ends what is in progress (a running practice, a pending rename) so that it reaches the
    // stores before they are flushed: at quit, when the main window closes and before an
    // update is installed. Nothing by default.
    virtual void settle();
    // The instrument settings to apply in place of the user's `chosen` ones while the module
    // holds the instrument (onboarding keys with the straight key); `chosen` by default.
    virtual InstrumentSettings keyed(const InstrumentSettings& chosen) const;

    // The key hooks of key input, asked only for events of the main window `window`: typing in
    // the answer context, in the compose context, and typing that makes the compose field switch
    // to typing. Each answers whether it took the event. By default a key is typed into the
    // window's answer field and the compose hooks take nothing.
    virtual bool answerKey(const Place& place, const KeyEvent& event, QWidget* window);
    virtual bool composeKey(const Place& place, const KeyEvent& event);
    virtual bool composeTyping(const Place& place, const KeyEvent& event);
};

} // namespace kestrune
