#pragma once

#include "MorseCore/Place.h"

#include <QString>

#include <optional>

namespace kestrune {

// Every command of the menu bar.
enum class MenuCommand {
    about,
    checkForUpdates,
    settings,
    closeWindow, // the window in front
    quit,
    share, // the Share submenu's items, told apart by their tag
    undo,
    redo,
    undoDelete,
    cut,
    copy,
    paste,
    selectAll,
    copyText,
    copyMorse,
    clearText,
    resetView,
    showReference,
    minimize,
    maximize, // or restores a maximized window
    showMainWindow,
    showWelcome,
};

// What the menus are validated against, read once each time a menu opens and again before a
// command acts. Only the Edit menu's opening and Paste read the clipboard.
struct MenuState {
    // What the place in front offers; none when it offers nothing.
    struct Text {
        bool offersText = false;  // Copy Text has something to copy
        bool offersMorse = false; // Copy Morse has a dot or a dash to copy
        bool canClear = false;
    };
    struct Updates {
        bool canInstall = false; // a verified package is ready
        bool checking = false;
    };
    struct Share {
        enum class Site { write, library, stage, finale };
        std::optional<Site> site; // where a share would come from now
        bool canShare = false;    // the share controller would share from that site
        bool held = false;        // the site is busy (sending, replaying)
    };
    // What the focused widget can do now of the edit commands it performs itself.
    struct FocusEdits {
        bool undo = false;
        bool redo = false;
        bool cut = false;
        bool copy = false;  // something is selected
        bool paste = false; // the clipboard holds something it reads (read only for Paste)
        bool selectAll = false;

        friend bool operator==(const FocusEdits&, const FocusEdits&) = default;
    };

    std::optional<Text> placeText;
    std::optional<bool> canUndoDelete; // none without a Library controller
    std::optional<Place> place;        // none without a navigator
    bool settingsAvailable = false;    // a settings window can be shown
    std::optional<Updates> updates;    // none without an updates model
    std::optional<Share> share;        // none without a share controller
    // The focused widget copies for itself (a text field with focus).
    bool focusTakesCopy = false;
    // Nothing for a widget that edits no text (a button, the window itself).
    FocusEdits focusEdits;
    // The active window is maximized: Maximize reads Restore.
    bool windowMaximized = false;
};

} // namespace kestrune
