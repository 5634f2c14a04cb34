#include "MorseAudio/EngineControl.h"
#include "MorseAudio/SoundCore.h"
#include "MorseAudio/SoundDriving.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kestrune;

TEST(SoundDriving, RecordingSoundKeepsCallsInOrderAndRefusesOnRequest) {
    RecordingSound sound;
    SoundDriving& driving = sound;
    MorseTimeline timeline;
    timeline.marks = {{0, 0.06}};
    // The refusals are used up by the next two plays, so times 5 and 6 fail and 7 succeeds.
    sound.refuseNextPlays(2);
    EXPECT_FALSE(driving.play(timeline, 5));
    EXPECT_FALSE(driving.play(timeline, 6));
    EXPECT_TRUE(driving.play(timeline, 7));
    driving.keyDown();
    driving.setMotor(true);
    driving.printerTick();
    driving.keyUp();
    driving.stopPlayback();
    std::vector<SoundCall::Kind> kinds;
    for (const SoundCall& call : sound.calls()) {
        kinds.push_back(call.kind);
    }
    using Kind = SoundCall::Kind;
    // Refused plays are recorded too, so three play entries come first: index 2 is the accepted
    // one and index 4 is setMotor.
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::play, Kind::play, Kind::play, Kind::keyDown, Kind::setMotor,
                                 Kind::printerTick, Kind::keyUp, Kind::stopPlayback}));
    EXPECT_EQ(sound.calls()[2].hostTime, 7u);
    EXPECT_TRUE(sound.calls()[2].accepted);
    EXPECT_EQ(sound.calls()[2].timeline, timeline);
    EXPECT_TRUE(sound.calls()[4].on);
}

TEST(SoundDriving, EveryImplementationTakesTheSameCalls) {
    // The core and the inert sound stand in for one another behind the seam.
    std::vector<std::unique_ptr<SoundDriving>> sounds;
    sounds.push_back(std::make_unique<InertSound>());
    sounds.push_back(std::make_unique<SoundCore>());
    for (const auto& sound : sounds) {
        sound->keyDown();
        sound->keyUp();
        sound->setMotor(false);
        // A timeline with no marks still counts as accepted.
        EXPECT_TRUE(sound->play(MorseTimeline{}, 0));
        sound->stopPlayback();
    }
}

TEST(EngineControl, InertEngineCountsAndFailsOnRequest) {
    InertEngine engine;
    EngineControl& control = engine;
    EXPECT_TRUE(control.start());
    EXPECT_TRUE(engine.running());
    control.stop();
    EXPECT_FALSE(engine.running());
    engine.failStartsWith(EngineError{"no graph"});
    const auto failed = control.start();
    // Stops the test here on success, since error() may only be read from a failed result.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no graph");
    control.startIfStopped();
    EXPECT_FALSE(engine.running());
    // The failed start counts as well, while startIfStopped has its own counter.
    EXPECT_EQ(engine.starts(), 2);
    EXPECT_EQ(engine.stops(), 1);
    EXPECT_EQ(engine.startsIfStopped(), 1);
}
