#pragma once

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseApp/Instrument/Linux/XkbKeyLayout.h"
#include "MorseApp/Settings/RecorderButton.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "Support/FakeTime.h"

#include <QTemporaryDir>

#include <memory>

namespace kestrune::test {

// A settings store on a temporary folder and virtual time, counting what it publishes.
struct SettingsRig {
    QTemporaryDir folder;
    FakeClock time;
    FakeScheduler scheduler{time};
    SettingsStore store{folder.path(), scheduler.scheduler(), nullptr};
    int published = 0;
    Subscription counting = store.subscribe([this](const AppSettings&) { ++published; });

    // Publications since the last call.
    int takePublished() { return std::exchange(published, 0); }
    // Lets every debounced write happen.
    void settle() { scheduler.advance(1); }
};

// Keys named by the US layout, as on any machine.
inline RecorderButton::KeyNamer usKeyNames() {
    static const KeyLayout us = XkbKeyLayout::named("us");
    return [](std::uint16_t code) { return KeyNames::name(code, us); };
}

} // namespace kestrune::test
