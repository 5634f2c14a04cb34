#include "MorseApp/Share/TapeImage.h"
#include "MorseApp/Share/TapeImageLook.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/FramePicture.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/MachinePageFixture.h"
#include "Support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kestrune;

// Each look's still asked of the real page with the look's own camera: the machine must be in
// the picture, or the tape image falls back to the paper alone.

namespace {

struct LookStill : test::MachinePageFixture, ::testing::WithParamInterface<TapeImageLook> {};

} // namespace

TEST_P(LookStill, ShowsTheMachineAndKeepsTheLook) {
    const TapeImageLook look = GetParam();
    const SessionTape tape(Encoder::timeline(QStringLiteral("CQ CQ DE KESTRUNE"), MorseTiming(20)),
                           {});
    const auto layout = TapeImage::layout(tape, look);
    ASSERT_TRUE(layout);
    const auto request = TapeImage::still(*layout, tape);
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->camera) << "every look with a machine has a camera";

    // Generous bounds: the tests share a busy machine, and a still is a few seconds of software GL.
    MachineExporter exporter(web, 90, 90);
    std::optional<std::expected<QImage, ExportProblem>> still;
    exporter.still(
        request->commands, QStringLiteral("silver"), request->width, request->height,
        request->camera, request->paperCm,
        [&still](std::expected<QImage, ExportProblem> image) { still = std::move(image); });
    ASSERT_TRUE(test::waitFor([&] { return still.has_value(); }, 200));
    ASSERT_TRUE(*still) << "the page drew nothing the host could use";
    const QImage image = (*still)->convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(request->width, request->height));
    // The machine fills a good part of its rectangle, and the background shows around it.
    const double share = FramePicture::opaqueShare(image);
    EXPECT_GT(share, 0.15);
    EXPECT_LT(share, 0.95);
}

INSTANTIATE_TEST_SUITE_P(Looks, LookStill,
                         ::testing::Values(TapeImageLook::machine, TapeImageLook::glass,
                                           TapeImageLook::square, TapeImageLook::hold),
                         [](const auto& info) { return std::string(rawValue(info.param)); });
