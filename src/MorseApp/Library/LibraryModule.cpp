/*
 * Joins the Library's controller to its panels and to the application's menu, share and text
 * hooks. build() makes the one controller on the shared store, and panels, the undo command and
 * the share subject all draw on it. In a wired panel, clicks go out through LibraryActions to the
 * controller, and changes come back through subscriptions to the model, the name draft and the
 * store. build() has to run before makePanel(), since a panel made without a controller is never
 * wired later.
 */
#include "MorseApp/Library/LibraryModule.h"

#include "MorseApp/Kit/HeldSubscription.h"
#include "MorseApp/Library/LibraryPanel.h"
#include "MorseApp/Stores/LibraryStore.h"

#include <QPointer>

namespace kestrune {

LibraryModule::LibraryModule(std::unique_ptr<LibraryInstrument> instrument, QClipboard* clipboard)
    : m_instrument(std::move(instrument))
    , m_clipboard(clipboard) {}

// Members are destroyed in reverse order of declaration, so the controller goes before the
// instrument it was built on.
LibraryModule::~LibraryModule() = default;

// A second call changes nothing, so panels already wired keep their controller. The instrument is
// dereferenced here and must not be null once there is a store.
void LibraryModule::build(const PlaceParts& parts) {
    if (m_controller || !parts.library) {
        return;
    }
    m_share = parts.share;
    m_controller = std::make_unique<LibraryController>(*parts.library, *m_instrument,
                                                       parts.navigator, m_clipboard);
}

QWidget* LibraryModule::makePanel(const Place&) {
    if (!m_controller) {
        // Nothing to list and nothing to act on.
        return new LibraryPanel();
    }
    return makePanel(*m_controller, m_share);
}

// The panel comes back without a parent, so the caller has to take ownership of it.
LibraryPanel* LibraryModule::makePanel(LibraryController& controller, ShareAccess* share) {
    // The callbacks hold the controller weakly: if a panel outlives it, a click does nothing
    // instead of calling a destroyed object.
    const QPointer<LibraryController> library(&controller);
    const auto act = [library](void (LibraryController::*operation)()) {
        return [library, operation] {
            if (library) {
                (library.data()->*operation)();
            }
        };
    };
    LibraryActions actions{
        .onSelect =
            [library](std::optional<QUuid> id) {
                if (library) {
                    library->select(id);
                }
            },
        .onReplay = act(&LibraryController::replay),
        .onStop = act(&LibraryController::stopReplay),
        .onNameEdit =
            [library](QUuid id, const QString& text) {
                if (library) {
                    // The panel passes the item first, while the controller takes the text first.
                    library->editName(text, id);
                }
            },
        .onNameCommit = act(&LibraryController::commitRename),
        .onDelete = act(&LibraryController::deleteSelected),
        .onUndo = act(&LibraryController::undoDelete),
        .onCopyText = act(&LibraryController::copyText),
        .onCopyMorse = act(&LibraryController::copyMorse),
        .onShare =
            [shares = QPointer<ShareAccess>(share)](QWidget* anchor) {
                if (shares) {
                    shares->open(ShareSite::library, anchor);
                }
            },
    };
    auto* panel = new LibraryPanel(std::move(actions));
    if (share) {
        const auto follow = [panel, share] {
            panel->setShare(true, share->working(), share->busy());
        };
        // The signal reports later changes only, so the present state is set first. With the panel
        // as the connection's context, the connection ends when the panel is destroyed.
        follow();
        QObject::connect(share, &ShareAccess::activityChanged, panel, follow);
    }
    LibraryStore& store = controller.store();
    holdSubscription(*panel, controller.model().subscribe(
                                 [panel](const LibraryModel& model) { panel->setModel(model); }));
    holdSubscription(*panel, controller.nameDraft().subscribe(
                                 [panel](const std::optional<LibraryController::NameDraft>& draft) {
                                     panel->setNameDraft(draft);
                                 }));
    holdSubscription(
        *panel, store.followSavingFails([panel](bool fails) { panel->setSavingFails(fails); }));
    holdSubscription(*panel,
                     store.followProblem([panel](std::optional<LibraryStore::Problem> problem) {
                         panel->setProblem(LibraryController::problemText(problem));
                     }));
    return panel;
}

PlaceText* LibraryModule::placeText(const Place&) {
    return m_controller.get();
}

void LibraryModule::offerAnywhere(MenuState& state) const {
    if (m_controller) {
        // Without a controller the state keeps the value it came with.
        state.canUndoDelete = m_controller->model().value().canUndoDelete;
    }
}

// True means that the command was taken here, whether or not there was a delete to undo.
bool LibraryModule::perform(MenuCommand command) {
    if (command != MenuCommand::undoDelete || !m_controller) {
        return false;
    }
    m_controller->undoDelete();
    return true;
}

std::optional<ShareSite> LibraryModule::shareSite(const Place& place) const {
    return shows(place) ? std::optional(ShareSite::library) : std::nullopt;
}

std::optional<ShareSubject> LibraryModule::shareSubject(ShareSite site) const {
    if (site != ShareSite::library || !m_controller) {
        return std::nullopt;
    }
    return m_controller->shareSubject();
}

bool LibraryModule::shareHeld(ShareSite site) const {
    return site == ShareSite::library && m_controller && m_controller->model().value().replaying;
}

void LibraryModule::settle() {
    if (m_controller) {
        m_controller->commitRename();
    }
}

} // namespace kestrune
