#pragma once

#include "MorseApp/Kit/PlaceModule.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

class InstrumentController;
class StandInPlaces;

// The application's place modules: the one list a new place is added to, and the look-ups the
// delegate and the main view make through it. A place no module shows is shown by the stand-in
// for the places still to come (StandInPlaces). Main thread only.
class PlaceModules {
public:
    using List = std::vector<std::unique_ptr<PlaceModule>>;

    // Every place module of the application on `controller`, each through its own adapter, one
    // line each, the first that shows a place taking it.
    static List standard(InstrumentController& controller);

    explicit PlaceModules(List modules);
    ~PlaceModules();
    PlaceModules(const PlaceModules&) = delete;
    PlaceModules& operator=(const PlaceModules&) = delete;

    // Builds every module and the stand-in on the shared parts, once.
    void build(const PlaceParts& parts);
    bool built() const { return m_parts.has_value(); }

    // The module that shows `place`.
    PlaceModule& module(const Place& place) const;

    InstrumentRouting routing(const Place& place) const { return module(place).routing(place); }
    QWidget* makePanel(const Place& place) const { return module(place).makePanel(place); }
    // What the edit commands act on: what the place offers; with no place yet, the
    // instrument's transcript. None before build().
    PlaceText* placeText(const std::optional<Place>& place) const;
    // What every module offers whatever place is in front (Undo Delete).
    void offerAnywhere(MenuState& state) const;
    // The first module that performs `command` whatever place is in front; false when none does.
    bool perform(MenuCommand command) const;
    // The share site of `place` (none before build()), what a site shares now and whether it
    // is held, as the first module that knows the site answers.
    std::optional<ShareSite> shareSite(const Place& place) const;
    std::optional<ShareSubject> shareSubject(ShareSite site) const;
    bool shareHeld(ShareSite site) const;
    // Every module ends its edit in progress, before the stores are flushed.
    void settle() const;
    // The instrument settings to apply for the user's `chosen` ones, as the modules hold them.
    InstrumentSettings keyed(const InstrumentSettings& chosen) const;

private:
    List m_modules;
    std::unique_ptr<StandInPlaces> m_standIn;
    std::optional<PlaceParts> m_parts;
};

} // namespace kestrune
