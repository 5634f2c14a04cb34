#pragma once

#include "MorseApp/Home/StageText.h"
#include "MorseApp/Kit/PlaceModule.h"

#include <memory>
#include <optional>

namespace kestrune {

// The home place. Home's own screen is still to come: until then home shows the free-play panel
// and keeps its promise (what is keyed is transcribed, and the edit commands offer that text).
// Main thread only.
class HomeModule final : public PlaceModule {
public:
    // Whether home shows free play in this build.
    static constexpr bool showsFreePlay = true;

    // Without free play, home is routed as the navigator routes it and the edit commands act on
    // its stage, as they will with the Home screen.
    explicit HomeModule(bool freePlay = showsFreePlay);
    ~HomeModule() override;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::home; }
    void build(const PlaceParts& parts) override;
    // The free-play panel on the instrument and the settings.
    QWidget* makePanel(const Place& place) override;
    // Free play transcribes what is keyed.
    InstrumentRouting routing(const Place& place) const override;
    // In free play the instrument's transcript, else the stage.
    PlaceText* placeText(const Place& place) override;

    // What home's stage offers the edit commands; none before build().
    StageText* stageText() const { return m_stage.get(); }

private:
    bool m_freePlay;
    std::optional<PlaceParts> m_parts;
    std::unique_ptr<StageText> m_stage;
};

} // namespace kestrune
