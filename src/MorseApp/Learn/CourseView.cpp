/*
 * Draws the course map as a row of chapter stations on one long strip of tape inside a sideways
 * scroll area, with a capsule at the bottom for a hint or a suggestion. A model enters through
 * CourseView::setModel(), which reuses stations by position, then lays out the row, refreshes the
 * capsule and, once per filled map, scrolls to the current chapter. Clicks and pointer moves
 * travel back from a station as callbacks carrying its chapter number, and the view looks that
 * number up in its model to decide what happens. The geometry functions at the top are shared by
 * the strip, the stations and the view, so the track, the tapes and the glass sheet line up only
 * while all of them use the same map height.
 */
#include "MorseApp/Learn/CourseView.h"

#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/Symbols.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseWidgets/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr qreal lockedOpacity = 0.4;
constexpr qreal sheetRadius = 14;
constexpr int sheetInset = 4; // the current station's sheet, in from its sides
constexpr int fadeMilliseconds = 200;

// The unit, slot and gap here must be the ones stationWidth() measures with, or a tape would no
// longer fit its station. The letter band and paper heights likewise match trackTop(), which puts
// the tape's paper over the strip's track.
BleedingTapeModel tapeOf(const std::vector<GlyphFace>& faces) {
    BleedingTapeModel model;
    model.faces = faces;
    model.unit = CourseGeometry::tapeUnit;
    model.minSlot = CourseGeometry::tapeMinSlot;
    model.gapUnits = CourseGeometry::tapeGapUnits;
    model.letterFont = TypeScale::illustration();
    model.letterHeight = CourseGeometry::letters;
    model.printsLabels = false;
    model.paperHeight = CourseGeometry::paper;
    model.anchor = 0.5;
    model.inset = 0;
    return model;
}

QString chapterTitle(int number) {
    return QStringLiteral("Chapter ") + QString::number(number);
}

} // namespace

// Centres the block in a tall map and stops at `least` in a short one: a height of 400 gives 125,
// while 160 would give 5 and so returns 8.
double CourseGeometry::headerTop(double height) {
    return std::max((height - 150) / 2, least);
}

// One header row and one letter band below headerTop(): for a height of 400, 125 + 18 + 40 = 183.
double CourseGeometry::trackTop(double height) {
    return headerTop(height) + header + letters;
}

// Measures the tape without building a widget, so it also serves the size hint. A tape of up to 84
// points stays at the minimum of 112; one of 100 points gives 128.
int CourseGeometry::stationWidth(const std::vector<GlyphFace>& faces) {
    const TapeLayout layout(GlyphFace::codes(faces), tapeUnit, tapeMinSlot, tapeGapUnits);
    return std::max(TapePrint::wholePoints(layout.width) + stationExtra, stationMinimum);
}

// The stations' row on the track, inside the scroll area; it also carries the current
// station's glass sheet, behind the stations so its shadow is not cut at their edges.
class CourseStrip final : public QWidget {
public:
    explicit CourseStrip(QWidget* parent)
        : QWidget(parent)
        , m_sheet(new GlassSheet(sheetRadius, this)) {
        // Stays hidden until CourseView::relayout() finds a current chapter to put it behind.
        m_sheet->hide();
    }

    GlassSheet* sheet() const { return m_sheet; }

protected:
    // The track runs the whole width of the strip, so the tape looks unbroken between stations and
    // beyond the first and last. Child widgets paint after their parent, which puts the sheet and
    // the stations on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, CourseGeometry::trackTop(height()), width(), CourseGeometry::paper);
        QPainterPath shape;
        shape.addRect(track);
        Painting::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.08), 1.5, {0, 1});
        painter.fillRect(track, Qt::white);
        painter.fillRect(QRectF(track.left(), track.top(), track.width(), 0.5), Theme::hairline());
        painter.fillRect(QRectF(track.left(), track.bottom() - 0.5, track.width(), 0.5),
                         Theme::hairline());
    }

private:
    GlassSheet* m_sheet;
};

// The callbacks are read when they fire, so the owner may assign `onStart` and `onHover` after
// construction. The opacity effect must be installed before refresh() runs, because refresh()
// fetches it back with an unchecked cast.
ChapterStation::ChapterStation(ChapterCard chapter, int mapHeight, QWidget* parent)
    : TapTarget(parent)
    , m_chapter(std::move(chapter))
    , m_mapHeight(mapHeight)
    , m_tape(new BleedingTape(tapeOf(m_chapter.faces), this))
    , m_start(new InkButton(QStringLiteral("Start"), this))
    , m_check(new AccentCheck(AccentCheckModel{11}, this)) {
    setAttribute(Qt::WA_Hover);
    setAutoFillBackground(false);
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (onStart) {
            onStart();
        }
    });
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1);
    // A disabled effect lets the widget paint directly; refresh() enables it only for a locked
    // chapter, the one state that is dimmed.
    effect->setEnabled(false);
    setGraphicsEffect(effect);
    refresh();
}

// An equal card changes nothing, so the view can pass every card again on each model update
// without repainting unchanged stations.
void ChapterStation::setChapter(ChapterCard chapter) {
    if (chapter == m_chapter) {
        return;
    }
    m_chapter = std::move(chapter);
    refresh();
}

// The height decides the vertical place of the header, tape and button, so the children are laid
// out again even when the widget's own size stays the same.
void ChapterStation::setMapHeight(int height) {
    if (height == m_mapHeight) {
        return;
    }
    m_mapHeight = height;
    relayout();
    update();
}

// Only done and locked are spoken as a state. The current chapter is told apart by its Start
// button, which has its own accessible name.
QString ChapterStation::accessibility(const ChapterCard& chapter) {
    QString text = chapterTitle(chapter.number) + QStringLiteral(": ") +
                   TapePrint::labels(chapter.faces, u" ");
    switch (chapter.state.kind) {
    case ChapterState::Kind::done:
        text += QStringLiteral(", Done");
        break;
    case ChapterState::Kind::locked:
        text += QStringLiteral(", Locked. ") + chapter.state.hint;
        break;
    case ChapterState::Kind::current:
    case ChapterState::Kind::open:
        break;
    }
    return text;
}

QSize ChapterStation::sizeHint() const {
    return {CourseGeometry::stationWidth(m_chapter.faces), m_mapHeight};
}

// Brings everything derived from the chapter up to date: the children's visibility, the texts, the
// dimming and the size. It ends with relayout() because a new number can change the title's width
// and so move the check mark.
void ChapterStation::refresh() {
    const ChapterState::Kind kind = m_chapter.state.kind;
    const bool current = kind == ChapterState::Kind::current;
    const bool locked = kind == ChapterState::Kind::locked;
    m_tape->setModel(tapeOf(m_chapter.faces));
    m_start->setVisible(current);
    m_start->setAccessibleName(QStringLiteral("Start ") + chapterTitle(m_chapter.number));
    m_check->setVisible(kind == ChapterState::Kind::done);
    // The current station does not react as a whole; it is started by its button, and
    // CourseView::tapped() ignores it as well.
    setTapEnabled(!current);
    setSelected(false);
    setToolTip(locked ? m_chapter.state.hint : QString());
    setAccessibleName(accessibility(m_chapter));
    auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    effect->setOpacity(locked ? lockedOpacity : 1);
    effect->setEnabled(locked);
    updateGeometry();
    relayout();
    update();
}

// Places the children from top to bottom: header row, tape, then the Start button centred in its
// row. The tape takes the full station width and its own preferred height, so the Start row begins
// wherever the tape ends.
void ChapterStation::relayout() {
    const int top = static_cast<int>(std::lround(CourseGeometry::headerTop(m_mapHeight)));
    const int tapeTop = top + static_cast<int>(CourseGeometry::header);
    const int tapeHeight = m_tape->sizeHint().height();
    m_tape->setGeometry(0, tapeTop, width(), tapeHeight);
    const QSize button = m_start->sizeHint();
    const int rowTop = tapeTop + tapeHeight;
    m_start->setGeometry((width() - button.width()) / 2,
                         rowTop +
                             (static_cast<int>(CourseGeometry::startRow) - button.height()) / 2,
                         button.width(), button.height());
    // The check follows the header's text, centred with it.
    const QFont font = TypeScale::system(11, QFont::Medium);
    const int textWidth = QFontMetrics(font).horizontalAdvance(chapterTitle(m_chapter.number));
    const int markSize = 11;
    // Title, gap and mark are centred as one group. With a width of 112 and a title of 60, the
    // group is 75 wide and starts at 18, which puts the check at 82. The font, gap and mark size
    // must agree with texts(), which places the title by the same sum.
    const int left = (width() - (textWidth + 4 + markSize)) / 2;
    m_check->setGeometry(left + textWidth + 4,
                         top + (static_cast<int>(CourseGeometry::header) - markSize) / 2, markSize,
                         markSize);
}

void ChapterStation::resizeEvent(QResizeEvent* event) {
    TapTarget::resizeEvent(event);
    relayout();
}

// The title moves left to make room for a mark only when one is shown: 11 points for the check, 9
// for the lock, each after a gap of 4. paintEvent() draws from this result, so the reported and
// the painted position stay the same.
std::vector<DrawnText> ChapterStation::texts() const {
    const ChapterState::Kind kind = m_chapter.state.kind;
    const QFont font = TypeScale::system(11, QFont::Medium);
    const QString title = chapterTitle(m_chapter.number);
    const int textWidth = QFontMetrics(font).horizontalAdvance(title);
    const bool marked = kind == ChapterState::Kind::done || kind == ChapterState::Kind::locked;
    const int markSize = kind == ChapterState::Kind::locked ? 9 : 11;
    const int total = textWidth + (marked ? 4 + markSize : 0);
    const qreal top = CourseGeometry::headerTop(m_mapHeight);
    const qreal left = (width() - total) / 2.0;
    DrawnText text =
        DrawnText::placed(title, font, QRectF(left, top, textWidth + 1, CourseGeometry::header),
                          Qt::AlignLeft | Qt::AlignVCenter);
    // The title may use the full header row, not just the box it was placed in.
    text.room = QRectF(0, top, width(), CourseGeometry::header);
    return {text};
}

void ChapterStation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChapterState::Kind kind = m_chapter.state.kind;
    const DrawnText title = texts().front();
    const int markSize = kind == ChapterState::Kind::locked ? 9 : 11;
    const qreal top = CourseGeometry::headerTop(m_mapHeight);
    painter.setFont(title.font);
    painter.setPen(kind == ChapterState::Kind::current ? Theme::label() : Theme::secondaryLabel());
    painter.drawText(QRectF(title.box.left(), top, title.box.width() + 1, CourseGeometry::header),
                     Qt::AlignLeft | Qt::AlignVCenter, title.text);
    // The lock is painted here, while the check of a done chapter is a child widget placed by
    // relayout().
    if (kind == ChapterState::Kind::locked) {
        const int textWidth = QFontMetrics(title.font).horizontalAdvance(title.text);
        Symbols::lock(painter,
                      QRectF(title.box.left() + textWidth + 4,
                             top + (CourseGeometry::header - markSize) / 2, markSize, markSize),
                      Theme::secondaryLabel());
    }
}

void ChapterStation::enterEvent(QEnterEvent* event) {
    TapTarget::enterEvent(event);
    if (onHover) {
        onHover(true);
    }
}

void ChapterStation::leaveEvent(QEvent* event) {
    TapTarget::leaveEvent(event);
    if (onHover) {
        onHover(false);
    }
}

// Starts hidden, fully transparent and not clickable; setHint() changes all three. The effect has
// to exist before the first setHint(), which casts it without a check.
CourseHint::CourseHint(QWidget* parent)
    : TapTarget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setTapEnabled(false);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    hide();
}

// Text, accessible name and clickability change at once; only the opacity may take time. A
// suggestion appears immediately, while a lock hint fades unless reduced motion is asked for.
void CourseHint::setHint(std::optional<Kind> kind, const QString& text) {
    const bool was = m_kind.has_value();
    m_kind = kind;
    // The last text is kept when the hint is cleared, so sizeHint() does not collapse at that
    // moment.
    if (kind) {
        m_text = text;
    }
    setTapEnabled(kind == Kind::suggestion);
    setAccessibleName(kind ? text : QString());
    updateGeometry();
    update();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    const bool fades = kind != Kind::suggestion && !reducesMotion();
    // Nothing appears or disappears here, so a changed text is simply shown. isVisible() is also
    // false while the parent is not on screen; a hint set then goes on to the code below, which
    // makes it visible.
    if (kind.has_value() == was && (!kind || isVisible())) {
        effect->setOpacity(1);
        return;
    }
    if (!fades) {
        effect->setOpacity(kind ? 1 : 0);
        setVisible(kind.has_value());
        return;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(fadeMilliseconds);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(kind ? 1.0 : 0.0);
    if (kind) {
        setVisible(true);
    } else {
        // The widget is hidden when the animation ends, and only if there is still no hint: a new
        // one may have been set in the meantime.
        connect(fade, &QPropertyAnimation::finished, this, [this] {
            if (!m_kind) {
                hide();
            }
        });
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The width the capsule needs, without the margin paintEvent() leaves for the shadow;
// CourseView::refreshHint() adds that. With a line height of 16 and a text of 100 it is 10 + 16 +
// 5 + 100 + 10 = 141.
QSize CourseHint::sizeHint() const {
    const QFontMetrics metrics(TypeScale::caption());
    const int icon = metrics.height();
    return {10 + icon + 5 + metrics.horizontalAdvance(m_text) + 10, metrics.height() + 10};
}

void CourseHint::paintEvent(QPaintEvent*) {
    if (!m_kind) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins leave room for the shadow inside the widget. texts() repeats this rectangle and
    // the icon size, so both must change together or the text would run into the icon or the
    // capsule's end.
    const QRectF capsule = QRectF(rect()).adjusted(6, 2, -6, -8);
    const QPainterPath shape = Painting::continuousRect(capsule, capsule.height() / 2);
    Painting::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.08), 6, {0, 2});
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.92));
    const QFontMetrics metrics(TypeScale::caption());
    const qreal icon = metrics.height() - 3;
    const QRectF iconBox(capsule.left() + 10, capsule.center().y() - icon / 2, icon, icon);
    if (m_kind == Kind::lock) {
        Symbols::lock(painter, iconBox.adjusted(1, 0, -1, 0), Theme::secondaryLabel());
    } else {
        Symbols::ear(painter, iconBox, Theme::secondaryLabel());
    }
    painter.setFont(TypeScale::caption());
    painter.setPen(Theme::secondaryLabel());
    for (const DrawnText& text : texts()) {
        painter.drawText(text.room, Qt::AlignLeft | Qt::AlignVCenter, text.text);
    }
}

std::vector<DrawnText> CourseHint::texts() const {
    if (!m_kind) {
        return {};
    }
    // As the capsule is drawn: the icon, then the text up to 10 before the capsule's end.
    const QRectF capsule = QRectF(rect()).adjusted(6, 2, -6, -8);
    const QFontMetrics metrics(TypeScale::caption());
    const qreal icon = metrics.height() - 3;
    const qreal textLeft = capsule.left() + 10 + icon + 5;
    const QRectF room(textLeft, capsule.top(), capsule.right() - 10 - textLeft, capsule.height());
    // The fractional width decides whether the text fits, so whole-point rounding does not shorten
    // a text that just fits. The full text is handed over as well, next to the shortened one.
    const QString shown =
        QFontMetricsF(TypeScale::caption()).horizontalAdvance(m_text) > room.width()
            ? metrics.elidedText(m_text, Qt::ElideRight, int(room.width()))
            : m_text;
    return {DrawnText::placed(shown, TypeScale::caption(), room, Qt::AlignLeft | Qt::AlignVCenter,
                              m_text)};
}

// setModel() comes last because it lays out the scroll area, strip and capsule, which must all
// exist by then.
CourseView::CourseView(CourseModel model, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_strip(new CourseStrip(m_scroll))
    , m_hint(new CourseHint(this)) {
    setAccessibleName(QStringLiteral("Course"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the strip itself; a resizable scroll area would override that width. The
    // scroll bars are hidden, but the horizontal one still holds the position and its limits.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_strip);
    // A mouse wheel turns vertically: the map scrolls sideways with it.
    m_scroll->viewport()->installEventFilter(this);
    m_strip->setAutoFillBackground(false);
    // The kind is checked again at the click, so a lock hint never runs the suggestion's callback.
    m_hint->setAction([this] {
        if (m_hint->kind() == CourseHint::Kind::suggestion && onSuggestion) {
            onSuggestion();
        }
    });
    // Return starts the current chapter, as its Start button does.
    auto* start = new QShortcut(QKeySequence(Qt::Key_Return), this);
    start->setContext(Qt::WidgetWithChildrenShortcut);
    // Clicking the button, rather than calling `onStart`, sends the key down the same path as the
    // mouse. Without a current chapter the key does nothing.
    connect(start, &QShortcut::activated, this, [this] {
        for (ChapterStation* station : m_stations) {
            if (station->chapter().state.kind == ChapterState::Kind::current) {
                station->startButton()->click();
                return;
            }
        }
    });
    setModel(std::move(model));
}

CourseView::~CourseView() = default;

// Stations are matched to chapters by index, so `m_stations[i]` belongs to `chapters[i]`
// afterwards; scrollToCurrent() relies on that. Going from 20 chapters to 18 deletes the last two
// stations and updates the others in place.
void CourseView::setModel(CourseModel model) {
    const bool fresh = m_model.chapters.empty();
    m_model = std::move(model);
    while (m_stations.size() > m_model.chapters.size()) {
        delete m_stations.back();
        m_stations.pop_back();
    }
    for (std::size_t i = 0; i < m_model.chapters.size(); ++i) {
        const ChapterCard& card = m_model.chapters[i];
        if (i < m_stations.size()) {
            m_stations[i]->setChapter(card);
            continue;
        }
        auto* station = new ChapterStation(card, m_scroll->viewport()->height(), m_strip);
        // The callbacks ask the station for its number when they run instead of capturing it,
        // since a later model may give the same station another chapter.
        station->onStart = [this, station] {
            if (onStart) {
                onStart(station->chapter().number);
            }
        };
        station->onHover = [this, station](bool inside) {
            hover(station->chapter().number, inside);
        };
        station->setAction([this, station] { tapped(station->chapter().number); });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        station->show();
        m_stations.push_back(station);
    }
    // The Start buttons in chapter order, after whatever precedes the map.
    for (std::size_t i = 1; i < m_stations.size(); ++i) {
        QWidget::setTabOrder(m_stations[i - 1]->startButton(), m_stations[i]->startButton());
    }
    // Only going from an empty map to a filled one asks for a new scroll to the current chapter.
    // Other updates leave the learner's scroll position alone.
    if (fresh && !m_model.chapters.empty()) {
        m_scrolled = false;
    }
    relayout();
    refreshHint();
    // Before the view is shown its size is not settled, so showEvent() does the scrolling then.
    if (isVisible() && !m_scrolled) {
        scrollToCurrent();
    }
}

// A number the model no longer has is ignored. Nothing is read from `card` after a callback, so a
// callback may replace the model.
void CourseView::tapped(int chapter) {
    const auto card = std::ranges::find(m_model.chapters, chapter, &ChapterCard::number);
    if (card == m_model.chapters.end()) {
        return;
    }
    switch (card->state.kind) {
    case ChapterState::Kind::locked:
        if (onLocked) {
            onLocked(chapter);
        }
        break;
    case ChapterState::Kind::done:
    case ChapterState::Kind::open:
        if (onStart) {
            onStart(chapter);
        }
        break;
    case ChapterState::Kind::current:
        break; // started with its Start button
    }
}

// A leave counts only for the chapter recorded as hovered. If the pointer enters 5 before 4
// reports its leave, that late leave does not erase 5.
void CourseView::hover(int chapter, bool inside) {
    if (inside) {
        m_hovered = chapter;
    } else if (m_hovered == chapter) {
        m_hovered.reset();
    } else {
        return;
    }
    refreshHint();
}

// A hovered locked chapter gives its hint unchanged, since the pointer shows which one is meant.
// Otherwise the first locked chapter in the model's order is used, and none means nothing is
// locked.
std::optional<QString> CourseView::shownHint() const {
    if (m_hovered) {
        const auto card = std::ranges::find(m_model.chapters, *m_hovered, &ChapterCard::number);
        if (card != m_model.chapters.end() && card->state.kind == ChapterState::Kind::locked) {
            return card->state.hint;
        }
    }
    // With no locked chapter under the pointer, the map explains the next lock: "this chapter"
    // would name none, so the hint names it.
    for (const ChapterCard& card : m_model.chapters) {
        if (card.state.kind == ChapterState::Kind::locked) {
            QString hint = card.state.hint;
            // For chapter 7, "this chapter" becomes "chapter 7"; a hint without those exact words
            // is shown as it is.
            hint.replace(QStringLiteral("this chapter"),
                         QStringLiteral("chapter ") + QString::number(card.number));
            return hint;
        }
    }
    return std::nullopt;
}

// A lock always comes before the suggestion, which therefore appears only when no chapter is
// locked. The hint is set before the capsule is measured, because its size follows from the text.
void CourseView::refreshHint() {
    const std::optional<QString> hint = shownHint();
    if (hint) {
        m_hint->setHint(CourseHint::Kind::lock, *hint);
    } else if (m_model.suggestion) {
        m_hint->setHint(CourseHint::Kind::suggestion, *m_model.suggestion);
    } else {
        m_hint->setHint(std::nullopt, {});
    }
    // The capsule sits 2 points above the bottom; the widget keeps room around it for the shadow.
    const QSize capsule = m_hint->sizeHint();
    // The 12 extra points are the 6 that the capsule leaves free on each side. In a narrow view
    // the width stops at the view's own, and CourseHint::texts() then shortens the text.
    const int width = std::min(capsule.width() + 12, std::max(this->width(), 0));
    // Below the capsule only its shadow, which the view's edge ends anyway.
    m_hint->setGeometry((this->width() - width) / 2, height() - 4 - capsule.height(), width,
                        capsule.height() + 4);
    // The capsule and the scroll area are siblings that overlap, so the capsule has to be on top
    // to be seen and clicked.
    m_hint->raise();
}

// Two of the narrowest stations wide, 224, and as high as the content with its header at the least
// distance: 66 + 16 + 40 + 12 = 134.
QSize CourseView::minimumSizeHint() const {
    return {CourseGeometry::stationMinimum * 2,
            static_cast<int>(CourseGeometry::trackTop(0) + CourseGeometry::paper +
                             CourseGeometry::startRow + CourseGeometry::padBottom)};
}

// Lays the stations edge to edge from the left padding. Widths of 112 and 150 start at 22 and 134,
// end at 284 and give a strip of 306. The scroll area is sized first because every station takes
// its viewport's height.
void CourseView::relayout() {
    m_scroll->setGeometry(rect());
    const int height = m_scroll->viewport()->height();
    int x = CourseGeometry::rowPadding;
    GlassSheet* sheet = m_strip->sheet();
    // Hidden first, so a map without a current chapter shows no sheet left over from the previous
    // model.
    sheet->hide();
    for (ChapterStation* station : m_stations) {
        station->setMapHeight(height);
        const int width = station->sizeHint().width();
        station->setGeometry(x, 0, width, height);
        if (station->chapter().state.kind == ChapterState::Kind::current) {
            // In a short map the sheet would start above it: it starts at its top edge.
            const int top =
                std::max(0, static_cast<int>(std::lround(CourseGeometry::headerTop(height) -
                                                         CourseGeometry::padTop)));
            const int bottom = static_cast<int>(
                std::lround(CourseGeometry::trackTop(height) + CourseGeometry::paper +
                            CourseGeometry::startRow + CourseGeometry::padBottom));
            sheet->setGeometry(GlassSheet::frameForSheet(
                QRect(x + sheetInset, top, width - 2 * sheetInset, bottom - top)));
            sheet->show();
            // Puts the sheet behind all the stations, whatever order they were created in.
            sheet->lower();
        }
        x += width;
    }
    // At least as wide as the viewport, so the track crosses the whole view even with few
    // chapters.
    m_strip->resize(std::max(x + CourseGeometry::rowPadding, m_scroll->viewport()->width()),
                    height);
    refreshHint();
}

void CourseView::scrollToCurrent() {
    // Set before the early return too: a map that needs no scrolling counts as done, and later
    // resizes do not move it.
    m_scrolled = true;
    const auto current = std::ranges::find(m_model.chapters, ChapterState::Kind::current,
                                           [](const ChapterCard& card) { return card.state.kind; });
    if (current == m_model.chapters.end() || current->number <= 3) {
        return;
    }
    // Three chapters before the current one lead where they fit beside it; where they do not,
    // as many as fit, so that the current chapter is always whole in view.
    const ChapterStation* shown = m_stations.at(current - m_model.chapters.begin());
    // QRect::right() is the last column inside the rectangle, so one more gives the edge. With
    // stations of 112 and chapter 7 current, `end` is 806. Chapter 4 starts at 358 and needs 448
    // points, so a viewport of 500 starts there; one of 400 starts at chapter 5, at 470.
    const int end = shown->geometry().right() + 1;
    int lead = shown->x();
    for (int before = 3; before > 0; --before) {
        const auto card =
            std::ranges::find(m_model.chapters, current->number - before, &ChapterCard::number);
        if (card == m_model.chapters.end()) {
            continue;
        }
        const int x = m_stations.at(card - m_model.chapters.begin())->x();
        if (end - x <= m_scroll->viewport()->width()) {
            lead = x;
            break;
        }
    }
    m_scroll->horizontalScrollBar()->setValue(lead);
}

bool CourseView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // Only purely vertical turns are converted; an event with a sideways part goes on to the
        // scroll area. A usual wheel step of 120 moves the map 60 points, and turning down, a
        // negative delta, moves it right. The scroll bar keeps the value within its range.
        if (delta.x() == 0 && delta.y() != 0) {
            QScrollBar* bar = m_scroll->horizontalScrollBar();
            bar->setValue(bar->value() - delta.y() / 2);
            // Consumes the event, so the scroll area does not handle the same turn again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Station heights, the strip's width and the capsule all depend on the view's size. A resize
// scrolls only if the first scroll is still due.
void CourseView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
    if (isVisible() && !m_scrolled) {
        scrollToCurrent();
    }
}

// The layout runs before the scroll, which needs final station positions and the strip's full
// width. Showing the view again later keeps the scroll position.
void CourseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
    if (!m_scrolled) {
        scrollToCurrent();
    }
}

} // namespace kestrune
