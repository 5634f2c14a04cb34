#include "MorseApp/Library/LibraryModule.h"

#include "MorseApp/Library/LibraryPanel.h"
#include "MorseApp/Stores/LibraryStore.h"

#include <QPointer>

namespace kestrune {

LibraryModule::LibraryModule(QClipboard* clipboard)
    : m_clipboard(clipboard) {}

LibraryModule::~LibraryModule() = default;

void LibraryModule::build(const PlaceParts& parts) {
    if (m_controller || !parts.library) {
        return;
    }
    m_controller = std::make_unique<LibraryController>(*parts.library, parts.controller,
                                                       parts.navigator, m_clipboard);
}

QWidget* LibraryModule::makePanel(const Place&) {
    if (!m_controller) {
        // Nothing to list and nothing to act on.
        return new LibraryPanel();
    }
    return makePanel(*m_controller);
}

LibraryPanel* LibraryModule::makePanel(LibraryController& controller) {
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
                    library->editName(text, id);
                }
            },
        .onNameCommit = act(&LibraryController::commitRename),
        .onDelete = act(&LibraryController::deleteSelected),
        .onUndo = act(&LibraryController::undoDelete),
        .onCopyText = act(&LibraryController::copyText),
        .onCopyMorse = act(&LibraryController::copyMorse),
        // Sharing is not there yet: the share button stays disabled.
        .onShare = {},
    };
    auto* panel = new LibraryPanel(std::move(actions));
    LibraryStore& store = controller.store();
    panel->setModel(controller.model());
    panel->setNameDraft(controller.nameDraft());
    panel->setSavingFails(store.savingFails());
    QObject::connect(&controller, &LibraryController::modelChanged, panel,
                     [panel, library] { panel->setModel(library->model()); });
    QObject::connect(&controller, &LibraryController::nameDraftChanged, panel,
                     [panel, library] { panel->setNameDraft(library->nameDraft()); });
    QObject::connect(&store, &LibraryStore::savingFailsChanged, panel,
                     [panel](bool fails) { panel->setSavingFails(fails); });
    return panel;
}

PlaceText* LibraryModule::placeText(const Place&) {
    return m_controller.get();
}

void LibraryModule::offerAnywhere(MenuState& state) const {
    if (m_controller) {
        state.canUndoDelete = m_controller->model().canUndoDelete;
    }
}

bool LibraryModule::perform(MenuCommand command) {
    if (command != MenuCommand::undoDelete || !m_controller) {
        return false;
    }
    m_controller->undoDelete();
    return true;
}

void LibraryModule::settle() {
    if (m_controller) {
        m_controller->commitRename();
    }
}

} // namespace kestrune
