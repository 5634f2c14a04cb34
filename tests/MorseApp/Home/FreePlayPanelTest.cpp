/*
 * Drives the free play panel with simulated key presses, clicks and settings changes, and reads
 * the results back from its parts. Keying enters through the rig's controller and reaches the
 * panel by the home instrument seam, while finish, keying mode and key binding travel through the
 * settings store in both directions. Time belongs to the rig's scheduler, so letters end when a
 * test advances it. The last test puts a second panel in a real window to check the frames it
 * reports.
 */
#include "MorseApp/Home/FreePlayPanel.h"

#include "MorseApp/Support/InstrumentRig.h"
#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/ReadoutView.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Kit/TextActions.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// The order of the members matters: the store needs the folder and the rig's scheduler, the seam
// needs the rig's controller, and the panel holds on to both seam and store. Destruction runs the
// other way, so the panel goes first.
struct FreePlayPanelTest : testing::Test {
    QTemporaryDir folder;
    test::InstrumentRig rig;
    SettingsStore store{folder.path(), rig.scheduler.scheduler(), AtomicFile::write};
    ControllerHomeInstrument seam{rig.controller};
    FreePlayPanel panel{seam, store};
};

TEST_F(FreePlayPanelTest, TheReadoutFollowsWhatIsKeyed) {
    ReadoutView* readout = panel.readout();
    EXPECT_EQ(readout->text(), "");
    EXPECT_FALSE(readout->caretShown());

    // One press of 0.15 s reads as a dit. Until the letter's gap has passed it shows as the
    // current sign and not yet as text.
    rig.press(0, {0.15});
    EXPECT_EQ(readout->current(), QString::fromUtf8("·"));
    EXPECT_EQ(readout->text(), "");

    // By 5 s both the letter gap and the word gap are over, which gives the E and the space after
    // it.
    rig.scheduler.advanceTo(5);
    EXPECT_EQ(readout->text(), "E ");
    EXPECT_EQ(readout->current(), "");
    EXPECT_TRUE(panel.actions()->copyTextButton()->isEnabled());

    panel.actions()->clearButton()->click();
    EXPECT_EQ(readout->text(), "");
}

TEST_F(FreePlayPanelTest, ChoosingAFinishStoresItAndTheSettingsReachHintAndRow) {
    ASSERT_EQ(store.settings().finish, "silver");
    FinishRow* row = panel.finishes();
    FinishChip* sky = nullptr;
    for (FinishChip* chip : row->chips()) {
        if (chip->finish().id == "sky") {
            sky = chip;
        }
    }
    ASSERT_NE(sky, nullptr);
    ASSERT_TRUE(sky->tap());
    EXPECT_EQ(store.settings().finish, "sky");
    EXPECT_EQ(row->selected(), "sky");
    // The flush comes before a second store reads the same folder, so the check covers what was
    // written and not just what the first store holds in memory.
    store.flush();
    SettingsStore reread(folder.path());
    EXPECT_EQ(reread.settings().finish, "sky");

    KeyHint* hint = panel.hint();
    EXPECT_EQ(hint->parts(), (QStringList{"Hold", "Space", "or press the knob"}));
    store.modify([](AppSettings& s) {
        // The hint has to change its wording in place: the pointer taken before the change is
        // compared with the panel's hint afterwards. Key code 36 shows as Return, and the dah key,
        // not set here, as Right Alt.
        s.instrument.keying = KeyingMode::makePaddles(IambicMode::b);
        s.binding.ditKey = 36;
    });
    EXPECT_EQ(panel.hint(), hint);
    EXPECT_EQ(hint->parts(), (QStringList{"Return", "dit", "Right Alt", "dah"}));
    store.modify([](AppSettings& s) { s.finish = "gold"; });
    EXPECT_EQ(row->selected(), "gold");
}

TEST_F(FreePlayPanelTest, ReportsWhereItsPartsAreInTheWindow) {
    // Declared before the window, so it outlives the panel whose callback appends to it. The
    // window owns that panel as its child.
    std::vector<PanelFrames> reports;
    QWidget window;
    window.resize(900, 400);
    auto& panel = *new FreePlayPanel(seam, store, &window);
    // Set before the geometry and the show, so that the first layout is already reported.
    panel.onPanelFrames = [&](const PanelFrames& frames) { reports.push_back(frames); };
    panel.setGeometry(20, 100, 860, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(reports.empty());

    const PanelFrames frames = panel.panelFrames();
    EXPECT_EQ(reports.back(), frames);
    ASSERT_EQ(frames.size(), 4u);
    // The readout is padded 48 points on either side; the bar 28 and 22 below.
    EXPECT_EQ(frames.at(PanelPart::readout),
              QRectF(20 + 48, panel.readout()->y() + 100, 860 - 96, 84));
    EXPECT_EQ(frames.at(PanelPart::hint).left(), 20 + 28);
    // Frames are in window coordinates, and QRectF's right edge is left plus width: 20 + 860 - 28
    // = 852.
    EXPECT_EQ(frames.at(PanelPart::actions).right(), 20 + 860 - 28);
    // The lowest edge among the bar's three parts marks its bottom: 100 + 300 - 22 = 378.
    const qreal barBottom =
        std::max({frames.at(PanelPart::hint).bottom(), frames.at(PanelPart::finishes).bottom(),
                  frames.at(PanelPart::actions).bottom()});
    EXPECT_EQ(barBottom, 100 + 300 - 22);
    // The free height is shared by the spacers: the readout sits below the top one's 4 points.
    EXPECT_GE(panel.readout()->y(), 4);

    // A hidden part reports no frame; merging keeps the later frame of a part.
    panel.hint()->hide();
    EXPECT_EQ(reports.back().count(PanelPart::hint), 0u);
    const PanelFrames later{{PanelPart::readout, QRectF(1, 2, 3, 4)}};
    const PanelFrames both = merged(frames, later);
    EXPECT_EQ(both.at(PanelPart::readout), QRectF(1, 2, 3, 4));
    EXPECT_EQ(both.at(PanelPart::actions), frames.at(PanelPart::actions));
}

} // namespace
} // namespace kestrune
