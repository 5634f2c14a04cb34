/*
 * Runs the export check as a chain of callbacks. run makes a temporary folder, has the video made
 * and read back, and only then asks for the tape image through stillTried, which may try a second
 * time. The two readings meet in verdict, which turns them into one line and a pass or fail.
 * Errors before that point skip verdict, but every ending goes through the same finish step, which
 * prints, removes the folder and reports the status. The Services object is shared by the
 * callbacks, so it lives until the last of them is gone.
 */
#include "MorseApp/Share/ExportCheck/ExportCheck.h"

#include "MorseApp/Share/ShareFiles.h"
#include "MorseApp/Share/TapeImage.h"
#include "MorseApp/Share/TapeImageLook.h"
#include "MorseApp/Share/VideoMaking.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/Numbers.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseMachine/Export/MachinePortraying.h"

#include <QDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kestrune::ExportCheck {

namespace {

// The background both colour tests in verdict compare with: the corner has to be close to it and
// the machine's darkest sample far from it.
constexpr Rgb studio{245, 245, 247};

// The largest difference in one channel, not a sum: (240, 245, 250) against the studio differs by
// 5, 0 and 3, so the distance is 5. The 8-bit channels widen to int before the subtraction, so a
// negative difference does not wrap.
int distance(const Rgb& a, const Rgb& b) {
    return std::max(
        {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

QString rgb(const Rgb& c) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red).arg(c.green).arg(c.blue);
}

// Brings any picture to four bytes a pixel in the order red, green, blue, unused, the layout that
// at() indexes.
QImage bitmap(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_RGBX8888);
}

// Expects an image from bitmap() and does no bounds check: callers keep x and y inside the
// picture.
Rgb at(const QImage& image, int x, int y) {
    const uchar* pixel = image.constScanLine(y) + 4 * x;
    return {pixel[0], pixel[1], pixel[2]};
}

} // namespace

SessionTape tape() {
    const MorseTimeline timeline = Encoder::timeline(u"E E", MorseTiming(20));
    return SessionTape(timeline, PlaybackScript::tapeLabels(timeline));
}

// A null picture gives black for both colours, which verdict then rejects at the corner test.
std::pair<Rgb, Rgb> samples(const QImage& picture, const QRectF& machine) {
    const QImage image = bitmap(picture);
    if (image.isNull()) {
        return {};
    }
    const Rgb corner = at(image, 0, 0);
    std::optional<Rgb> darkest;
    int least = 0;
    // The area is clamped to the picture, so one that reaches past an edge, or misses it
    // altogether, reads no pixel outside. On a tie the first sample found stays.
    for (int y = std::max(static_cast<int>(machine.top()), 0);
         y < std::min(static_cast<int>(machine.bottom()), image.height()); y += 2) {
        for (int x = std::max(static_cast<int>(machine.left()), 0);
             x < std::min(static_cast<int>(machine.right()), image.width()); x += 2) {
            const Rgb c = at(image, x, y);
            const int sum = c.red + c.green + c.blue;
            if (!darkest || sum < least) {
                darkest = c;
                least = sum;
            }
        }
    }
    return {corner, darkest.value_or(corner)};
}

// Scales the rectangle to pixels first: a top of 10.5 points at scale 2 starts at row 21. A null
// picture has no rows, so it counts 0.
int darkSamples(const QImage& picture, const QRectF& rect, double scale) {
    const QImage image = bitmap(picture);
    int count = 0;
    for (int y = std::max(static_cast<int>(rect.top() * scale), 0);
         y < std::min(static_cast<int>(rect.bottom() * scale), image.height()); y += 4) {
        for (int x = std::max(static_cast<int>(rect.left() * scale), 0);
             x < std::min(static_cast<int>(rect.right() * scale), image.width()); x += 4) {
            const Rgb c = at(image, x, y);
            // The limit is an average of 90 a channel, exclusive: (80, 90, 99) adds up to 269 and
            // counts, (90, 90, 90) does not.
            if (c.red + c.green + c.blue < 270) {
                ++count;
            }
        }
    }
    return count;
}

// The order of the tests matters, as the first failure is the one reported and later tests lean on
// earlier ones. The still is looked at last, so a fault in the video hides one in the tape image.
Verdict verdict(const Reading& r, const Still& still) {
    const auto failed = [](const QString& line) {
        return Verdict{false, QStringLiteral("EXPORT FAILED: ") + line};
    };
    if (r.frames != r.expectedFrames) {
        return failed(QStringLiteral("%1 frames, not %2").arg(r.frames).arg(r.expectedFrames));
    }
    // A channel may be off by up to 6: (239, 245, 247) passes, (238, 245, 247) does not.
    if (distance(r.corner, studio) >= 7) {
        return failed(
            QStringLiteral("the corner is %1, not the studio's #f5f5f7").arg(rgb(r.corner)));
    }
    // When the sampled area was empty, samples() returned the corner as the machine too. The
    // corner has just passed with a distance below 7, so that case ends here.
    if (distance(r.machine, studio) < 21) {
        return failed(QStringLiteral("no machine in the frame (%1 where it stands is the studio)")
                          .arg(rgb(r.machine)));
    }
    // Spaces are dropped before comparing, so only the letters count and not where the decoder put
    // the gaps: "E E" and "EE" both pass.
    if (QString(r.audio).remove(u' ') != QStringLiteral("EE")) {
        return failed(QStringLiteral("the audio reads \"%1\", not E E").arg(r.audio));
    }
    if (!still) {
        const StillFailure& f = still.error();
        // cannotRender gets its own wording here because describe() speaks of the video's frames
        // for that kind.
        const QString why =
            f.problem.kind == ExportProblem::Kind::cannotRender
                ? QStringLiteral(
                      "the machine page could not draw the tape image's machine offscreen")
                : QStringLiteral("the tape image's machine was not drawn: ") + describe(f.problem);
        const QString after = Numbers::fixedText(f.seconds, 1);
        return failed(f.tries == 1 ? QStringLiteral("%1 (after %2 s)").arg(why, after)
                                   : QStringLiteral("%1 (%2 tries, the last after %3 s)")
                                         .arg(why, QString::number(f.tries), after));
    }
    const StillReading& s = *still;
    if (s.size != s.expected) {
        return failed(QStringLiteral("the tape image is %1 x %2 px, not the machine look's %3 x %4")
                          .arg(s.size.width())
                          .arg(s.size.height())
                          .arg(s.expected.width())
                          .arg(s.expected.height()));
    }
    // At least 400 dark samples are needed. With one sample for every 4 x 4 pixels, that stands
    // for about 6400 dark pixels.
    if (s.dark <= 399) {
        return failed(
            QStringLiteral("no machine in the tape image (%1 dark samples where it stands)")
                .arg(s.dark));
    }
    // The time is cut, not rounded: 41.9 ms prints as 41.
    return {true, QStringLiteral("EXPORT OK %1 frames, %2 ms a frame, audio reads %3, tape image "
                                 "%4 x %5 px with the machine")
                      .arg(r.frames)
                      .arg(static_cast<long long>(std::trunc(r.msPerFrame)))
                      .arg(r.audio)
                      .arg(s.size.width())
                      .arg(s.size.height())};
}

QString describe(const ExportProblem& problem) {
    switch (problem.kind) {
    case ExportProblem::Kind::cannotRender:
        return QStringLiteral("the machine page could not draw the frames offscreen");
    case ExportProblem::Kind::cancelled:
        return QStringLiteral("cancelled");
    case ExportProblem::Kind::nothingToShare:
        return QStringLiteral("the tape was empty");
    case ExportProblem::Kind::cannotWrite:
        break;
    }
    return QStringLiteral("the file could not be written (%1)").arg(problem.message);
}

// done may run before this returns, when there is no layout, request or machine area to work with;
// otherwise it runs from the portrait's answer.
void still(MachinePortraying& portrait,
           std::function<void(std::expected<StillReading, ExportProblem>)> done) {
    const SessionTape checked = tape();
    const std::optional<TapeImage::Layout> layout =
        TapeImage::layout(checked, TapeImageLook::machine);
    const std::optional<TapeImage::StillRequest> request =
        layout ? TapeImage::still(*layout, checked) : std::nullopt;
    if (!layout || !request) {
        done(std::unexpected(ExportProblem::cannotRender()));
        return;
    }
    const TapeImageLooks::Geometry g =
        TapeImageLooks::geometry(layout->look, layout->rows, layout->paperCm);
    // The answer below dereferences g.machine, so a look without a machine area has to end here.
    if (!g.machine) {
        done(std::unexpected(ExportProblem::cannotRender()));
        return;
    }
    // The callback owns copies of the layout and geometry, since these locals may be gone by the
    // time the answer comes.
    portrait.still(request->commands, QStringLiteral("midnight"), request->width, request->height,
                   request->camera, request->paperCm,
                   [layout = *layout, g,
                    done = std::move(done)](std::expected<QImage, ExportProblem> machine) {
                       if (!machine) {
                           done(std::unexpected(machine.error()));
                           return;
                       }
                       const std::expected<QByteArray, TapeImage::Failure> png =
                           TapeImage::png(layout, *machine);
                       // The picture is measured after a trip through PNG and back, so the size
                       // and the dark samples are those of the encoded image and not of the one in
                       // memory.
                       QImage decoded;
                       if (!png || !decoded.loadFromData(*png, "PNG")) {
                           done(std::unexpected(ExportProblem::cannotRender()));
                           return;
                       }
                       // The right half of the machine, from its top down to where the paper
                       // starts.
                       const QRectF m = *g.machine;
                       // For a machine at (100, 50) sized 400 x 300 and paper starting at y 250,
                       // the area is x 300 to 500 and y 50 to 250. Paper that starts below the
                       // machine leaves the full height of 300.
                       const QRectF area(m.center().x(), m.top(), m.width() / 2,
                                         std::min(g.block.y(), m.bottom()) - m.top());
                       done(StillReading{decoded.size(), layout.pixelSize,
                                         darkSamples(decoded, area, layout.scale)});
                   });
}

namespace {

// The tape image, tried once more when its first try failed only after the still's limit had
// passed: a busy machine cut it short.
void stillTried(const std::shared_ptr<Services>& s, int tries, std::function<void(Still)> done) {
    // Taken anew for each try, so the seconds reported belong to the last one.
    const double started = s->clock();
    still(s->portrait, [s, tries, started, done = std::move(done)](
                           std::expected<StillReading, ExportProblem> image) mutable {
        if (image) {
            done(*image);
            return;
        }
        const double seconds = s->clock() - started;
        // With a limit of 10 s, a first try that fails after 10.2 s is repeated and one that fails
        // after 3 s is reported at once. A limit of 0, the default, turns the second try off.
        if (tries == 1 && s->stillLimit > 0 && seconds >= s->stillLimit) {
            // On a turn of its own: the exporter is still inside its own answer.
            QTimer::singleShot(
                0, [s, done = std::move(done)]() mutable { stillTried(s, 2, std::move(done)); });
            return;
        }
        done(std::unexpected(StillFailure{image.error(), tries, seconds}));
    });
}

} // namespace

// Services holds video and portrait by reference, so both have to stay alive until done has been
// called.
void run(Services services, std::function<void(int status)> done) {
    auto s = std::make_shared<Services>(std::move(services));
    // The fresh UUID keeps checks that run at the same time out of each other's folders.
    const QString folder = QDir::tempPath() + QStringLiteral("/Kestrune-ExportCheck-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // done comes last, so the line is printed and the folder removed even if it ends the process.
    const auto finish = [s, folder, done](const QString& line, int status) {
        s->print(line);
        ShareFiles::remove(folder);
        done(status);
    };
    if (!QDir().mkpath(folder)) {
        finish(QStringLiteral("EXPORT FAILED: ") +
                   describe(ExportProblem::cannotWrite(folder + QStringLiteral(" cannot be made"))),
               1);
        return;
    }
    const QString file = folder + QStringLiteral("/check.mp4");
    const double started = s->clock();
    s->video.make(
        tape(), VideoFormat::square, QStringLiteral("silver"), SoundSettings{600, 0.5, false}, file,
        [](double) {},
        [s, file, started, finish](std::expected<VideoMaking::Made, ExportProblem> made) {
            if (!made) {
                finish(QStringLiteral("EXPORT FAILED: ") + describe(made.error()), 1);
                return;
            }
            // Taken before the file is read back, so only the making counts: 9 s for 45 frames
            // gives 200 ms a frame.
            const double msPerFrame = (s->clock() - started) * 1000 / expectedFrames;
            std::expected<Reading, ExportProblem> reading = s->read(file, msPerFrame);
            if (!reading) {
                finish(QStringLiteral("EXPORT FAILED: ") + describe(reading.error()), 1);
                return;
            }
            stillTried(s, 1, [reading = *reading, finish](const Still& image) {
                const Verdict v = verdict(reading, image);
                finish(v.line, v.ok ? 0 : 1);
            });
        });
}

} // namespace kestrune::ExportCheck
