#pragma once

#include "MorseMachine/LampBreath.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <expected>
#include <functional>
#include <optional>

namespace kestrune {

// What the machine page hands over when it comes to rest with the lamp breathing: the lamp's
// region in the view's own points, and the page's picture of it with the lamp at the breath's
// low, middle and high, on the page's clock at `at`.
struct LampGlow {
    QRect area;
    std::array<double, 3> levels{};
    std::array<QImage, 3> pictures;
    LampBreath breath;
    double at = 0;

    // The share of the middle and of the high picture over the low one at a lamp level: the
    // page's own fade between its three levels.
    std::array<double, 2> weights(double level) const;

    // The largest picture side taken, in pixels: the lamp's region is far smaller.
    static constexpr int largestSide = 1024;

    // Decodes a "lampGlow" message body as the web channel hands it over: the glow, or none for
    // `shown: false`. A body of the wrong shape, a picture that is not a PNG of the region's size
    // in pixels, levels that do not rise within the breath, or a breath out of bounds is refused
    // with the reason.
    static std::expected<std::optional<LampGlow>, QString> decode(const QVariant& body);
    // Whether a page message body is of this kind (before it is decoded).
    static bool isLampGlow(const QVariant& body);
};

// Draws the resting lamp's breath over the machine's web view, so that the page need not be
// composed again for each step: on software GL the whole window is composed for any change in a
// web view, which costs a tenth of a core for a lamp, while this draws a few thousand pixels. It is
// a native window of its own over the lamp's region, a child of the top-level window (a native
// child of the web view would make the engine's own drawing surface native), and paints through
// GL, since a window composed with GL flushes its native children that way too. It shows only
// while the place it was given still holds; the container hides it before anything changes the
// page's picture. Main thread only.
class LampGlowView final : public QWidget {
    Q_OBJECT

public:
    // Where the lamp's region is now in `window`'s coordinates, or none when the view cannot show
    // it (hidden, unexposed, moved).
    using Place = std::function<std::optional<QRect>(const QRect& area)>;

    // Whether the glow can be drawn here: an X11 display with GL.
    static bool isAvailable();

    // `lost` hears when the glow goes because its place no longer holds, and whether there is no
    // place at all (`gone`) or the view only moved: the page must draw the lamp again.
    LampGlowView(QWidget* window, Place place, std::function<void(bool gone)> lost = {});

    // Shows the glow at the level of the breath now, on the page's clock from `glow.at` (taken as
    // now), and steps it on; a place that no longer holds hides it.
    void showGlow(LampGlow glow);
    void hideGlow();

    bool isShowingGlow() const { return m_glow.has_value(); }
    // The level drawn now; the breath's own low when nothing is shown.
    double shownLevel() const { return m_level; }
    // The picture drawn now, as the screen shows it.
    QImage shownPicture();

private:
    class Surface;

    double pageNow() const;
    void step();

    Place m_place;
    std::function<void(bool gone)> m_lost;
    Surface* m_surface = nullptr;
    std::optional<LampGlow> m_glow;
    QElapsedTimer m_since;
    QTimer m_timer;
    double m_level = 0;
};

} // namespace kestrune
