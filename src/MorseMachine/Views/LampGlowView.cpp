/*
 * Decodes the lamp pictures a page sends and draws them as a stepped fade in a small native window
 * above the page. Showing a decoded glow sets the geometry, clock and level, then starts a
 * single-shot timer. Each timer step asks again where the lamp lies, and either sets the next
 * level and rearms the timer or hides the glow and reports the loss. The GL surface holds no
 * picture state: it reads the glow and level from its owner at each paint.
 */
#include "MorseMachine/Views/LampGlowView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QJsonObject>
#include <QJsonValue>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QVariantMap>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kestrune {

namespace {

constexpr const char* pngPrefix = "data:image/png;base64,";

// Accepts a JSON object or a variant map; another type gives an empty map, which then fails the
// callers' check of the type field.
QVariantMap bodyMap(const QVariant& body) {
    if (body.typeId() == QMetaType::QJsonObject) {
        return body.toJsonObject().toVariantMap();
    }
    if (body.typeId() == QMetaType::QVariantMap) {
        return body.toMap();
    }
    return {};
}

std::optional<double> number(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float: {
        const double v = value.toDouble();
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QVariantList list(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// Qt names every native window as the application and marks it with the process: a child window
// so marked is taken for one of the application's windows by tools that look for them.
void unmarkWindow(QWidget* widget) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    // winId() creates the native window if there is none yet.
    const auto window = static_cast<xcb_window_t>(widget->winId());
    for (const QByteArray& name : {QByteArrayLiteral("WM_NAME"), QByteArrayLiteral("_NET_WM_NAME"),
                                   QByteArrayLiteral("WM_CLASS"), QByteArrayLiteral("_NET_WM_PID"),
                                   QByteArrayLiteral("WM_CLIENT_MACHINE")}) {
        // The 1 asks only for atoms that exist already: a name the server has never seen cannot be
        // a property of this window, so it is skipped.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()),
                            name.constData()),
            nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_delete_property(connection, window, atom->atom);
        }
        std::free(atom);
    }
    xcb_flush(connection);
}

} // namespace

// The middle picture fades in over the first span and stays full while the high one fades in over
// the second. With levels 0.2, 0.5 and 1.0, a level of 0.35 gives 0.5 and 0, and 0.75 gives 1 and
// 0.5. The divisions need levels that strictly rise, which decode() enforces.
std::array<double, 2> LampGlow::weights(double level) const {
    std::array<double, 2> k{};
    for (int i = 0; i < 2; ++i) {
        k[i] = std::clamp((level - levels[i]) / (levels[i + 1] - levels[i]), 0.0, 1.0);
    }
    return k;
}

bool LampGlow::isLampGlow(const QVariant& body) {
    return bodyMap(body).value(QStringLiteral("type")) == QStringLiteral("lampGlow");
}

// The outer result tells a refusal from an answer, the inner optional a lamp to show from a
// request to hide. Pictures are decoded only once the region and the breath have passed, so a bad
// message is mostly refused before the costly work.
std::expected<std::optional<LampGlow>, QString> LampGlow::decode(const QVariant& body) {
    const QVariantMap map = bodyMap(body);
    if (map.value(QStringLiteral("type")) != QStringLiteral("lampGlow")) {
        return std::unexpected(QStringLiteral("not a lamp glow"));
    }
    const QVariant shown = map.value(QStringLiteral("shown"));
    if (shown.typeId() != QMetaType::Bool) {
        return std::unexpected(QStringLiteral("lamp glow without shown"));
    }
    if (!shown.toBool()) {
        return std::optional<LampGlow>();
    }
    const auto x = number(map, "x");
    const auto y = number(map, "y");
    const auto width = number(map, "width");
    const auto height = number(map, "height");
    const auto ratio = number(map, "ratio");
    const auto at = number(map, "at");
    if (!x || !y || !width || !height || !ratio || !at) {
        return std::unexpected(QStringLiteral("lamp glow with a missing or bad number"));
    }
    // The page lays its region on whole points at a whole pixel ratio.
    const auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 100000; };
    // Below 100000 the casts to int are exact, and a ratio of at most 4 keeps the pixel products
    // far from overflow.
    if (!whole(*x) || !whole(*y) || !whole(*width) || !whole(*height) || !whole(*ratio) ||
        *ratio < 1 || *ratio > 4 || *width < 1 || *height < 1) {
        return std::unexpected(QStringLiteral("lamp glow with a bad region"));
    }
    LampGlow glow;
    glow.area = QRect(int(*x), int(*y), int(*width), int(*height));
    glow.at = *at;
    const QSize pixels(glow.area.width() * int(*ratio), glow.area.height() * int(*ratio));
    if (pixels.width() > largestSide || pixels.height() > largestSide) {
        return std::unexpected(QStringLiteral("lamp glow region too large"));
    }

    const QVariantMap breath = map.value(QStringLiteral("breath")).toMap();
    const auto low = number(breath, "low");
    const auto high = number(breath, "high");
    const auto period = number(breath, "period");
    const auto steps = number(breath, "steps");
    if (!low || !high || !period || !steps || *steps != std::floor(*steps)) {
        return std::unexpected(QStringLiteral("lamp glow with a bad breath"));
    }
    // The step count is clamped before the cast, since a double outside int's range has no defined
    // conversion.
    glow.breath = LampBreath{*low, *high, *period, int(std::clamp(*steps, -1.0, 1000.0))};
    if (!glow.breath.isValid()) {
        return std::unexpected(QStringLiteral("lamp glow with a bad breath"));
    }

    const QVariantList levels = list(map, "levels");
    const QVariantList pictures = list(map, "pictures");
    if (levels.size() != 3 || pictures.size() != 3) {
        return std::unexpected(QStringLiteral("lamp glow without three levels and pictures"));
    }
    for (int i = 0; i < 3; ++i) {
        // Wrapped in a map so that a list element passes the same type and finiteness checks as
        // the named fields.
        const QVariantMap holder{{QStringLiteral("v"), levels[i]}};
        const auto level = number(holder, "v");
        // The tolerance lets a level at either end of the breath pass despite rounding; the strict
        // rise keeps weights() from dividing by zero.
        if (!level || *level < glow.breath.low - 1e-9 || *level > glow.breath.high + 1e-9 ||
            (i > 0 && *level <= glow.levels[i - 1])) {
            return std::unexpected(QStringLiteral("lamp glow levels that do not rise"));
        }
        glow.levels[i] = *level;
        const QVariant text = pictures[i];
        if (text.typeId() != QMetaType::QString || !text.toString().startsWith(pngPrefix)) {
            return std::unexpected(QStringLiteral("lamp glow picture is no PNG"));
        }
        const QByteArray data =
            QByteArray::fromBase64(text.toString().mid(int(qstrlen(pngPrefix))).toLatin1(),
                                   QByteArray::AbortOnBase64DecodingErrors);
        QImage image;
        // The size is compared in pixels: a region of 40 by 30 points at ratio 2 needs a PNG of 80
        // by 60.
        if (data.isEmpty() || !image.loadFromData(data, "PNG") || image.size() != pixels) {
            return std::unexpected(QStringLiteral("lamp glow picture is no PNG of its region"));
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(*ratio);
        glow.pictures[i] = std::move(image);
    }
    return std::optional<LampGlow>(std::move(glow));
}

// Paints the three pictures, the middle and high faded in by the breath's weights.
class LampGlowView::Surface final : public QOpenGLWidget {
public:
    explicit Surface(LampGlowView* owner)
        : QOpenGLWidget(owner)
        , m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintGL() override {
        QPainter painter(this);
        const auto& glow = m_owner->m_glow;
        if (!glow) {
            return;
        }
        const QRectF target(QPointF(0, 0), QSizeF(size()));
        // Source mode replaces the framebuffer's pixels, alpha included, so nothing drawn earlier
        // shows through; the other two pictures are then blended over it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(target, glow->pictures[0]);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const auto k = glow->weights(m_owner->m_level);
        for (int i = 0; i < 2; ++i) {
            if (k[i] > 0) {
                painter.setOpacity(k[i]);
                painter.drawImage(target, glow->pictures[i + 1]);
            }
        }
    }

private:
    LampGlowView* m_owner;
};

bool LampGlowView::isAvailable() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    // Probed once and kept for later calls, and only after the platform check has passed.
    static const bool hasGl = [] {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        return context.create() && context.makeCurrent(&surface);
    }();
    return hasGl;
}

LampGlowView::LampGlowView(QWidget* window, Place place, std::function<void(bool gone)> lost)
    : QWidget(window)
    , m_place(std::move(place))
    , m_lost(std::move(lost)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The GL child first: the native window is then made for GL.
    m_surface = new Surface(this);
    // Only this widget becomes native: its siblings, the engine's surface among them, stay as
    // they are.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    unmarkWindow(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LampGlowView::step);
    // An explicit hide, so that showing the parent window does not show this widget along with it.
    QWidget::hide();
}

// Page time is the glow's stamp plus the seconds since showGlow() started the clock: a stamp of
// 12.5 and 300 ms elapsed give 12.8.
double LampGlowView::pageNow() const {
    return m_glow ? m_glow->at + double(m_since.nsecsElapsed()) / 1e9 : 0;
}

void LampGlowView::showGlow(LampGlow glow) {
    const auto where = m_place(glow.area);
    if (!where) {
        hideGlow();
        if (m_lost) {
            m_lost(true);
        }
        return;
    }
    // The glow and the clock are set before the level is worked out, because pageNow() reads both.
    m_glow = std::move(glow);
    m_since.start();
    setGeometry(*where);
    m_surface->setGeometry(rect());
    m_level = m_glow->breath.levelAt(pageNow());
    if (!isVisible()) {
        show();
        // The widget attribute governs Qt's own event delivery; the native window needs this flag
        // for clicks to pass to what lies below.
        if (QWindow* handle = windowHandle()) {
            handle->setFlag(Qt::WindowTransparentForInput);
        }
    }
    raise();
    m_surface->update();
    // Rounded up to whole milliseconds so that the timer is not set short of the step: 0.2471 s
    // becomes 248 ms.
    m_timer.start(
        std::max(0, int(std::ceil((m_glow->breath.stepAfter(pageNow()) - pageNow()) * 1000))));
}

// Does not call m_lost; showGlow() and step() do that themselves when the place no longer holds.
void LampGlowView::hideGlow() {
    m_timer.stop();
    m_glow.reset();
    if (isVisible()) {
        hide();
    }
}

void LampGlowView::step() {
    if (!m_glow) {
        return;
    }
    // A view that has moved or gone leaves the page to draw again.
    const auto where = m_place(m_glow->area);
    // showGlow() gave the widget exactly this rectangle, so a difference means the lamp's place
    // has changed. The glow is cleared before the callback runs, which therefore finds it hidden.
    if (!where || *where != geometry()) {
        hideGlow();
        if (m_lost) {
            m_lost(!where);
        }
        return;
    }
    // The level of the step just reached, not of the moment the timer fired.
    const double now = pageNow();
    // Looks 20 ms back for the step that woke the timer. With a step at 10.00 and the time now
    // 10.003, the search starts at 9.983 and finds 10.00, which is within 50 ms, so the level is
    // taken there. If the step found is further off, the present moment is used.
    const double due = m_glow->breath.stepAfter(now - 0.02);
    m_level = m_glow->breath.levelAt(std::abs(due - now) < 0.05 ? due : now);
    m_surface->update();
    // Searching from 1 ms past now avoids picking the step just reached, and the minimum of 1 ms
    // keeps the timer from firing again at once.
    m_timer.start(
        std::max(1, int(std::ceil((m_glow->breath.stepAfter(now + 0.001) - now) * 1000))));
}

// Grabbing paints the surface anew, so the picture has the current level even while an update is
// pending.
QImage LampGlowView::shownPicture() {
    return m_surface->grabFramebuffer();
}

} // namespace kestrune
