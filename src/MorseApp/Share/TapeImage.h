#pragma once

#include "MorseApp/Share/TapeImageLook.h"
#include "MorseCore/ExportProblem.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/StillCamera.h"
#include "MorseCore/TapeRows.h"
#include "MorseMachine/MachineCommand.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QObject;

namespace kestrune {

class MachinePortraying;

// A recorded tape as a finished PNG picture of its printed paper, under a still of the machine
// when the look shows one: the paper broken into rows, a look and a pixel scale that keep the
// bitmap within bounds, the still asked of the machine page, the drawing and the PNG with only
// its image and colour chunks. All but `make` are pure and run on any thread.
namespace TapeImage {

// The bitmap's bounds.
inline constexpr int maxSide = 32768;
inline constexpr qint64 maxPixels = 32'000'000;
// The widest still asked of the page.
inline constexpr double maxStillWidth = 2900;
// The paper a `machine` still shows at most, and what a cut keeps from the marks.
inline constexpr double stillFarthest = 12.5;
inline constexpr double stillClear = 0.3;

enum class Failure {
    nothingOnTheTape,
    notMade,
    tooLong,
};
// The sentence for the user.
QString describe(Failure failure);

struct Layout {
    std::vector<TapeRow> rows;
    double rowCm = 0;
    qreal scale = 1; // pixels per canvas point: 2, 1, 0.5, 0.25 or 0.125
    QSize pixelSize;
    TapeImageLook look = TapeImageLook::paper;
    std::optional<double> paperCm; // the `machine` look only

    // The same rows in the `paper` look when this look needs a machine; itself otherwise. None
    // when the paper does not fit.
    std::optional<Layout> withoutMachine() const;

    friend bool operator==(const Layout&, const Layout&) = default;
};

struct StillRequest {
    std::vector<MachineCommand> commands;
    int width = 0;
    int height = 0;
    std::optional<StillCamera> camera;
    std::optional<double> paperCm;
};

// None when the tape has no marks or no scale fits.
std::optional<Layout> layout(const SessionTape& tape, TapeImageLook look);
std::optional<Layout> layout(const SessionTape& tape, const SessionTape::Paper& paper,
                             TapeImageLook look);

// What the still of a layout's look must show; none when the look shows no machine.
std::optional<StillRequest> still(const Layout& layout, const SessionTape& tape,
                                  const std::optional<SessionTape::Paper>& paper = std::nullopt);

// The layout that is really drawn: a look that needs a machine and has none is the paper alone.
std::optional<Layout> drawn(const std::optional<Layout>& layout,
                            const std::optional<QImage>& machine);

// The picture, opaque sRGB at the layout's pixel size; none when the bitmap cannot be had.
std::optional<QImage> render(const Layout& layout, const std::optional<QImage>& machine);

// The encoded picture.
std::expected<QByteArray, Failure> png(const std::optional<Layout>& layout,
                                       const std::optional<QImage>& machine);

// PNG bytes without their ancillary chunks other than colour ones; malformed data unchanged.
QByteArray colourOnly(const QByteArray& data);

// Why `make` ended without a picture: a failure of the picture, or a cancelled share or a file
// that could not be written.
using Problem = std::variant<Failure, ExportProblem>;
using Made = std::function<void(std::expected<QByteArray, Problem>)>;

// The whole pipeline for a share, in the `machine` look unless told another. Main thread: layout,
// drawing and encoding run on threads of their own, the still is asked of `portrait` (none: the
// paper alone), and `isCancelled` is asked after the layout and after the still. Writes the bytes
// to `writingTo` when given. `done` comes on the main thread, and never once `context` is gone.
void make(const SessionTape& tape, const QString& finish, MachinePortraying* portrait,
          std::optional<QString> writingTo, std::function<bool()> isCancelled, Made done,
          QObject* context, TapeImageLook look = TapeImageLook::machine);

} // namespace TapeImage

} // namespace kestrune
