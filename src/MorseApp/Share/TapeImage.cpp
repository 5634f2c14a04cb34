/*
 * Turns a recorded tape into PNG bytes. `make` drives the steps: `layout` folds the paper into
 * rows and picks a scale, `still` works out which machine picture to ask for, and `finished` has
 * `png` render, encode and strip the result before it writes a file. The steps hand their results
 * on by value, and control returns to the main thread between the layout, the still and the
 * drawing. When a look needs a machine and has no picture of it, `drawn` swaps in the paper look,
 * so a failed still costs the machine but not the image.
 */
#include "MorseApp/Share/TapeImage.h"

#include "MorseCore/OffMainThread.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/PictureMemory.h"
#include "MorseApp/Share/PngEncoding.h"
#include "MorseApp/Share/ShareLog.h"
#include "MorseApp/Share/SideBySide.h"
#include "MorseApp/Share/TapeImageDrawing.h"
#include "MorseMachine/Export/MachinePortraying.h"
#include "MorseMachine/Export/MachineStill.h"

#include <QColorSpace>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>

namespace kestrune::TapeImage {

namespace {

// 72 dots per inch.
constexpr int canvasDotsPerMeter = 2835;
// Rows of pixels drawn as one piece.
constexpr int bandRows = 512;

std::set<qsizetype> wordStartsOf(const SessionTape& tape) {
    return {tape.wordStarts.begin(), tape.wordStarts.end()};
}

std::set<qsizetype> letterStartsOf(const SessionTape& tape) {
    std::set<qsizetype> starts;
    for (const SessionTape::Letter& letter : tape.letters) {
        starts.insert(letter.first);
    }
    return starts;
}

// The first scale at which the canvas fits the bitmap's bounds.
std::optional<std::pair<qreal, QSize>> fit(QSizeF canvas) {
    // Tried from the sharpest down, so the first fit is the best one. A canvas of 1440 by 20000
    // points fails at 2, being 40000 pixels tall, and passes at 1 with 28.8 million pixels.
    for (qreal scale : {2.0, 1.0, 0.5, 0.25, 0.125}) {
        const double w = std::ceil(scale * canvas.width());
        const double h = std::ceil(scale * canvas.height());
        if (w <= maxSide && h <= maxSide && w * h <= static_cast<double>(maxPixels)) {
            return std::pair{scale, QSize(static_cast<int>(w), static_cast<int>(h))};
        }
    }
    return std::nullopt;
}

QString describe(const ExportProblem& problem) {
    switch (problem.kind) {
    case ExportProblem::Kind::cannotWrite:
        return problem.message;
    case ExportProblem::Kind::cannotRender:
        return QStringLiteral("the machine page could not render it");
    case ExportProblem::Kind::cancelled:
        return QStringLiteral("cancelled");
    case ExportProblem::Kind::nothingToShare:
        return QStringLiteral("nothing to share");
    }
    return {};
}

} // namespace

QString describe(Failure failure) {
    switch (failure) {
    case Failure::nothingOnTheTape:
        return Copy::Share::nothingOnTheTape();
    case Failure::notMade:
        return Copy::Share::imageNotMade();
    case Failure::tooLong:
        return Copy::Share::imageTooLong();
    }
    return Copy::Share::imageNotMade();
}

std::optional<Layout> Layout::withoutMachine() const {
    if (!TapeImageLooks::showsMachine(look)) {
        return *this;
    }
    // The paper look has a canvas of its own, so scale and pixel size are worked out anew; only
    // the rows and their length carry over.
    const auto g = TapeImageLooks::geometry(TapeImageLook::paper, rows, std::nullopt);
    const auto fitted = fit(g.canvas);
    if (!fitted) {
        return std::nullopt;
    }
    return Layout{rows, rowCm, fitted->first, fitted->second, TapeImageLook::paper, std::nullopt};
}

std::optional<Layout> layout(const SessionTape& tape, TapeImageLook look) {
    return layout(tape, tape.paper(), look);
}

std::optional<Layout> layout(const SessionTape& tape, const SessionTape::Paper& paper,
                             TapeImageLook look) {
    if (paper.marks.empty()) {
        return std::nullopt;
    }
    const std::set<qsizetype> wordStarts = wordStartsOf(tape);
    const std::set<qsizetype> letterStarts = letterStartsOf(tape);
    double rowCm = TapeRows::rowLength(paper.marks, wordStarts);
    std::vector<TapeRow> rows = TapeRows::rows(paper, wordStarts, letterStarts, rowCm);
    std::optional<double> paperCm;
    if (look == TapeImageLook::machine) {
        paperCm = MachineStill::cut(paper, letterStarts, wordStarts, stillFarthest, stillClear);
    }
    auto g = TapeImageLooks::geometry(look, rows, paperCm);
    // A tall tape is folded wider while that lowers it and its width still fits.
    while (std::ceil(2 * g.canvas.height()) > maxSide) {
        // Folded again from the whole paper, not from the rows at hand, because a doubled length
        // lets marks of several rows join. The loop aims at scale 2, so it starts once the canvas
        // is taller than 16384 points.
        std::vector<TapeRow> wider = TapeRows::rows(paper, wordStarts, letterStarts, 2 * rowCm);
        if (wider.size() >= rows.size()) {
            break; // no mark moved up a row; folding further changes nothing
        }
        const auto g2 = TapeImageLooks::geometry(look, wider, paperCm);
        // The wider fold is dropped and the last one kept, as its width would break the same bound
        // the height does now.
        if (std::ceil(2 * g2.canvas.width()) > maxSide) {
            break;
        }
        rows = std::move(wider);
        g = g2;
        rowCm *= 2;
    }
    const auto fitted = fit(g.canvas);
    if (!fitted) {
        return std::nullopt;
    }
    return Layout{std::move(rows), rowCm, fitted->first, fitted->second, look, paperCm};
}

std::optional<StillRequest> still(const Layout& layout, const SessionTape& tape,
                                  const std::optional<SessionTape::Paper>& given) {
    const auto g = TapeImageLooks::geometry(layout.look, layout.rows, layout.paperCm);
    if (!g.machine) {
        return std::nullopt;
    }
    const SessionTape::Paper paper = given ? *given : tape.paper();
    // The still's width in the bitmap's pixels, cut down to `maxStillWidth` with the proportions
    // kept. A machine 2400 by 1440 points at scale 2 would need 4800 pixels; the factor 0.604
    // makes the request 2900 by 1740. A width below 1 skips the division.
    const double w = g.machine->width() * layout.scale;
    const double factor = w >= 1 ? std::min(maxStillWidth / w, 1.0) : 1.0;
    StillRequest request;
    request.commands = MachineStill::commands(paper, g.framing);
    request.width = static_cast<int>(std::round(g.machine->width() * layout.scale * factor));
    request.height = static_cast<int>(std::round(factor * layout.scale * g.machine->height()));
    // The cut found by `layout` wins, because the rows were placed under the paper's end for that
    // length. Only a `machine` layout that lacks one is cut here, from the limit in the geometry;
    // the other looks leave the length open.
    if (layout.paperCm) {
        request.paperCm = layout.paperCm;
    } else if (g.paperCm) {
        request.paperCm = MachineStill::cut(tape, paper, *g.paperCm);
    }
    request.camera = g.camera;
    return request;
}

std::optional<Layout> drawn(const std::optional<Layout>& layout,
                            const std::optional<QImage>& machine) {
    if (!layout) {
        return std::nullopt;
    }
    const bool hasMachine = machine && !machine->isNull();
    // An image that is present but null counts as no machine, so it also leads to the paper look.
    if (TapeImageLooks::showsMachine(layout->look) && !hasMachine) {
        return layout->withoutMachine();
    }
    return layout;
}

std::optional<QImage> render(const Layout& layout, const std::optional<QImage>& machine) {
    if (layout.pixelSize.isEmpty()) {
        return std::nullopt;
    }
    ShareFonts::load();
    // Opaque: the fourth byte of each pixel is not alpha.
    QImage image = PictureMemory::picture(layout.pixelSize);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace::SRgb);
    // 72 dots per inch: a font's point is a canvas point.
    image.setDotsPerMeterX(canvasDotsPerMeter);
    image.setDotsPerMeterY(canvasDotsPerMeter);
    // Taken once, before the threads start: the non-const bits() may detach the image, which must
    // not happen while runners write. They all write through this pointer, each to the rows of its
    // own bands.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int height = image.height();
    // Bands of the picture are drawn side by side, each the whole look clipped to its rows. The
    // glass panel reads what lies under it, so that look is drawn whole.
    const int rows = TapeImageLooks::geometry(layout.look, layout.rows, layout.paperCm).panel
                         ? height
                         : bandRows;
    // Rounded up so that a shorter last band is not lost: 1300 rows give (1300 + 511) / 512 = 3
    // bands, of 512, 512 and 276 rows.
    const int bands = (height + rows - 1) / rows;
    // The whole pixels the look's canvas covers.
    const QSizeF canvas =
        TapeImageLooks::geometry(layout.look, layout.rows, layout.paperCm).canvas * layout.scale;
    // Rounded down, while `fit` rounds the bitmap up. A canvas 1000.4 pixels tall has a bitmap of
    // 1001 rows but only 1000 whole ones, and the last row gets the ground first.
    const QSize inner(static_cast<int>(std::floor(canvas.width())),
                      static_cast<int>(std::floor(canvas.height())));
    // Shared by all runners and read by reference; `SideBySide::run` returns after they have
    // ended, so the locals captured here outlive them.
    std::atomic<int> next = 0;
    SideBySide::run(
        [&] {
            // The atomic increment gives a band to exactly one runner. Runners that find no band
            // left push the counter past `bands`, which does no harm.
            for (int band = next++; band < bands; band = next++) {
                const int top = band * rows;
                // A view onto the band's rows in `image`, without a copy; it must not outlive
                // `image`. It needs the picture's stride, as rows lie that far apart in memory.
                QImage part(bits + top * stride, image.width(), std::min(rows, height - top),
                            stride, QImage::Format_RGB32);
                // The view does not inherit the resolution. Without these two lines text would be
                // laid out for another density than the picture's.
                part.setDotsPerMeterX(canvasDotsPerMeter);
                part.setDotsPerMeterY(canvasDotsPerMeter);
                // Every look paints the ground over its whole canvas first; only the pixels the
                // canvas covers in part, at the right and bottom edges, need the ground beneath.
                {
                    // In a block of its own so that this painter ends before the next one opens: a
                    // paint device takes one painter at a time.
                    QPainter ground(&part);
                    // Replaces what the memory holds instead of blending with it.
                    ground.setCompositionMode(QPainter::CompositionMode_Source);
                    const QColor colour = TapeImageDrawing::ground();
                    ground.fillRect(
                        QRect(inner.width(), 0, part.width() - inner.width(), part.height()),
                        colour);
                    // The first row below the whole pixels, counted from the band's top. It is
                    // negative when the band starts lower still, and the band is then filled from
                    // its row 0; a value at or past the band's height means there is nothing to
                    // fill.
                    const int bottom = inner.height() - top;
                    if (bottom < part.height()) {
                        ground.fillRect(QRect(0, std::max(bottom, 0), part.width(),
                                              part.height() - std::max(bottom, 0)),
                                        colour);
                    }
                }
                QPainter painter(&part);
                // Before the scaling, so that `top` counts in pixels and not in canvas points.
                // Each band thus draws the same picture, moved up until its own rows lie in the
                // view.
                painter.translate(0, -top);
                painter.scale(layout.scale, layout.scale);
                TapeImageLooks::draw(layout.look, painter, layout.rows, machine, layout.paperCm);
            }
        },
        bands);
    return image;
}

std::expected<QByteArray, Failure> png(const std::optional<Layout>& layout,
                                       const std::optional<QImage>& machine) {
    const std::optional<Layout> l = drawn(layout, machine);
    if (!l) {
        // An absent layout is reported as too long whatever the reason, so a caller that wants to
        // tell an empty tape apart must check for it beforehand, as `make` does.
        return std::unexpected(Failure::tooLong);
    }
    const std::optional<QImage> image = render(*l, machine);
    if (!image) {
        return std::unexpected(Failure::notMade);
    }
    const QByteArray bytes = PngEncoding::encode(*image);
    if (bytes.isEmpty()) {
        return std::unexpected(Failure::notMade);
    }
    return colourOnly(bytes);
}

// Walks the chunks in order and copies the wanted ones whole, so their checksums stay valid
// without being computed again.
QByteArray colourOnly(const QByteArray& data) {
    if (data.size() < 9) {
        return data;
    }
    static const std::set<QByteArray> kept{"IHDR", "PLTE", "IDAT", "IEND",
                                           "sRGB", "iCCP", "gAMA", "cHRM"};
    QByteArray out = data.left(8);
    qsizetype at = 8;
    while (data.size() - at >= 12) {
        const auto length = qFromBigEndian<quint32>(data.constData() + at);
        // A chunk is four bytes of length, four of type, the data and four of checksum: an IHDR
        // with 13 bytes of data takes 25. The sum is made in 64 bits because a length near the
        // 32-bit limit would overflow.
        const qint64 total = 12 + static_cast<qint64>(length);
        // Compared with what is left, not added to `at`; a chunk that claims more than that makes
        // the whole input malformed.
        if (total > data.size() - at) {
            return data;
        }
        if (kept.contains(data.mid(at + 4, 4))) {
            out.append(data.constData() + at, static_cast<qsizetype>(total));
        }
        at += static_cast<qsizetype>(total);
    }
    // One to eleven bytes left over cannot be a chunk, so the input goes back as it came.
    return at == data.size() ? out : data;
}

namespace {

using Result = std::expected<QByteArray, Problem>;

// The PNG, written to `to` when given.
Result finished(const std::optional<Layout>& layout, const std::optional<QImage>& machine,
                const std::optional<QString>& to) {
    auto bytes = png(layout, machine);
    if (!bytes) {
        return std::unexpected(Problem{bytes.error()});
    }
    if (to) {
        // QSaveFile writes beside the target and puts the file in place on commit, so a failed
        // write leaves an earlier file as it was. The bytes are returned to the caller as well.
        QSaveFile file(*to);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit()) {
            return std::unexpected(Problem{
                ExportProblem::cannotWrite(QStringLiteral("The tape image can\u2019t be saved: %1.")
                                               .arg(file.errorString()))});
        }
    }
    return *bytes;
}

} // namespace

// With a portrait the work leaves the main thread twice, for the layout and for the drawing, and
// the still is asked for in between. Without one it leaves once.
void make(const SessionTape& tape, const QString& finish, MachinePortraying* portrait,
          std::optional<QString> writingTo, std::function<bool()> isCancelled, Made done,
          QObject* context, TapeImageLook look) {
    if (tape.isEmpty()) {
        // Called before `make` returns, unlike the later outcomes, which go through `deliver`.
        done(std::unexpected(Problem{Failure::nothingOnTheTape}));
        return;
    }
    ShareFonts::load();
    // Turns null when `context` is destroyed; `deliver` then drops the result.
    QPointer<QObject> guard(context);
    auto deliver = [guard, done](Result result) {
        if (guard) {
            done(std::move(result));
        }
    };
    if (!portrait) {
        offMainThread(
            [tape, writingTo, look]() -> Result {
                if (tape.isEmpty()) {
                    return std::unexpected(Problem{Failure::nothingOnTheTape});
                }
                return finished(layout(tape, look), std::nullopt, writingTo);
            },
            deliver);
        return;
    }
    using Laid = std::pair<std::optional<Layout>, SessionTape::Paper>;
    offMainThread(
        [tape, look]() -> Laid {
            // Made once here and passed on with the layout, so that `still` works from the same
            // paper without building it again. It is moved only after `layout` has read it.
            SessionTape::Paper paper = tape.paper();
            auto l = layout(tape, paper, look);
            return {std::move(l), std::move(paper)};
        },
        [guard, tape, finish, portrait, writingTo, isCancelled, deliver](Laid laid) {
            if (!guard) {
                return;
            }
            if (!laid.first) {
                deliver(std::unexpected(Problem{Failure::tooLong}));
                return;
            }
            if (isCancelled && isCancelled()) {
                deliver(std::unexpected(Problem{ExportProblem::cancelled()}));
                return;
            }
            const Layout l = *laid.first;
            // The last step, shared by three paths: a look without a machine, a still that came
            // and a still that failed.
            auto draw = [guard, l, writingTo, isCancelled, deliver](std::optional<QImage> machine) {
                if (!guard) {
                    return;
                }
                if (isCancelled && isCancelled()) {
                    deliver(std::unexpected(Problem{ExportProblem::cancelled()}));
                    return;
                }
                offMainThread([l, machine, writingTo] { return finished(l, machine, writingTo); },
                              deliver);
            };
            const std::optional<StillRequest> request = still(l, tape, laid.second);
            if (!request) {
                draw(std::nullopt);
                return;
            }
            // `portrait` is held as a plain pointer during the layout, so its owner must keep it
            // alive until this call.
            portrait->still(request->commands, finish, request->width, request->height,
                            request->camera, request->paperCm,
                            [isCancelled, draw](std::expected<QImage, ExportProblem> image) {
                                if (image) {
                                    draw(*image);
                                    return;
                                }
                                // A cancelled share is not worth a log line; `draw` below asks
                                // again and delivers the cancellation.
                                if (!(isCancelled && isCancelled())) {
                                    qCInfo(shareLog).noquote()
                                        << QStringLiteral("The tape image's machine could "
                                                          "not be drawn (%1); the paper alone.")
                                               .arg(describe(image.error()));
                                }
                                draw(std::nullopt);
                            });
        });
}

} // namespace kestrune::TapeImage
