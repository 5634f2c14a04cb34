#pragma once

#include "MorseApp/Kit/PlaceModule.h"
#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Library/LibraryInstrument.h"

#include <memory>

class QClipboard;

namespace kestrune {

class LibraryPanel;

// The Library place: builds the Library controller on the shared Library store, makes the panel
// that shows the controller's model and calls its operations, offers the edit commands the
// selected item, and routes Undo Delete to the controller whatever place is in front. Without a
// Library store it builds nothing and its panel is the empty state. Main thread only.
class LibraryModule final : public PlaceModule {
public:
    // `clipboard`: where the panel's copy buttons put text; none means the application's.
    explicit LibraryModule(std::unique_ptr<LibraryInstrument> instrument,
                           QClipboard* clipboard = nullptr);
    ~LibraryModule() override;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::library; }
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    PlaceText* placeText(const Place& place) override;
    void offerAnywhere(MenuState& state) const override;
    bool perform(MenuCommand command) override;
    void settle() override;
    // The Library shares its selected item, and waits while it replays.
    std::optional<ShareSite> shareSite(const Place& place) const override;
    std::optional<ShareSubject> shareSubject(ShareSite site) const override;
    bool shareHeld(ShareSite site) const override;

    // None before build() or without a Library store.
    LibraryController* controller() const { return m_controller.get(); }

    // A panel wired to `controller` and its store.
    static LibraryPanel* makePanel(LibraryController& controller, ShareAccess* share = nullptr);

private:
    std::unique_ptr<LibraryInstrument> m_instrument;
    ShareAccess* m_share = nullptr;
    QClipboard* m_clipboard;
    std::unique_ptr<LibraryController> m_controller;
};

} // namespace kestrune
