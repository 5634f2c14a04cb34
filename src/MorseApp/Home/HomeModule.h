#pragma once

#include "MorseApp/Home/HomeInstrument.h"
#include "MorseApp/Home/StageText.h"
#include "MorseApp/Kit/PlaceModule.h"
#include "MorseCore/Pillar.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kestrune {

struct HomeModel;

// The home place: the Home screen, built from the learning record and following it in place; its
// edit commands act on the stage. The Start button runs the start it is given (the Learn
// module's), else goes to the suggested chapter's lesson. A build that still shows free play at
// home transcribes what is keyed and offers that text instead. Main thread only.
class HomeModule final : public PlaceModule {
public:
    // Whether home shows free play in this build.
    static constexpr bool showsFreePlay = false;

    // The Home screen's Start; false when there is nobody to start (no Learn controller).
    using Start = std::function<bool()>;

    explicit HomeModule(std::unique_ptr<HomeInstrument> instrument, bool freePlay = showsFreePlay,
                        Start start = {});
    ~HomeModule() override;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::home; }
    void build(const PlaceParts& parts) override;
    // Home shares the stage's tape (its subject is the application's: the main instrument's).
    std::optional<ShareSite> shareSite(const Place& place) const override;
    // The Home screen, or the free-play panel on the instrument and the settings.
    QWidget* makePanel(const Place& place) override;
    // Free play transcribes what is keyed.
    InstrumentRouting routing(const Place& place) const override;
    // In free play the instrument's transcript, else the stage.
    PlaceText* placeText(const Place& place) override;

    // What home's stage offers the edit commands; none before build().
    StageText* stageText() const { return m_stage.get(); }

    // The Home screen's model of the current record (an empty record without a progress store).
    HomeModel model() const;

private:
    void start();
    void pillar(Pillar pillar);

    std::unique_ptr<HomeInstrument> m_instrument;
    bool m_freePlay;
    Start m_start;
    std::optional<PlaceParts> m_parts;
    std::unique_ptr<StageText> m_stage;
    std::unique_ptr<QObject> m_context; // queued moves and the record's connection
};

} // namespace kestrune
