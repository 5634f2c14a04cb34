#pragma once

#include "MorseApp/Kit/PlaceModule.h"
#include "MorseApp/Write/WriteInstrument.h"

#include <memory>
#include <optional>

namespace kestrune {

class WriteController;

// The Write place: composing a message by keying or typing and sending it through the machine.
// Builds the Write controller on the shared parts, makes its panel, routes the keys by the mode,
// offers the message to the edit commands and answers the compose key hooks. Main thread only.
class WriteModule final : public PlaceModule {
public:
    explicit WriteModule(std::unique_ptr<WriteInstrument> instrument);
    ~WriteModule() override;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::write; }
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    // Key mode keys the instrument from the compose field; Type mode types into it.
    InstrumentRouting routing(const Place& place) const override;
    PlaceText* placeText(const Place& place) override;
    // Typing keys with no text field focused land in the compose field.
    bool answerKey(const Place& place, const KeyEvent& event, QWidget* window) override;
    bool composeKey(const Place& place, const KeyEvent& event) override;
    bool composeTyping(const Place& place, const KeyEvent& event) override;
    // Write shares its message, and waits while it is sent.
    std::optional<ShareSite> shareSite(const Place& place) const override;
    std::optional<ShareSubject> shareSubject(ShareSite site) const override;
    bool shareHeld(ShareSite site) const override;

    // None before build().
    WriteController* controller() const { return m_controller.get(); }

private:
    bool typeIntoField(const KeyEvent& event);

    std::optional<PlaceParts> m_parts;
    std::unique_ptr<WriteInstrument> m_instrument;
    std::unique_ptr<WriteController> m_controller;
};

} // namespace kestrune
