/*
 * Draws a heat map of glyph accuracy on a glass sheet, with one line of text under it. A model
 * enters through the tab's setModel, which hands the tiles to the map; the map groups them into
 * rows, keeps one child widget per filled slot and places them by row and column. Pointer movement
 * travels the other way: a tile reports enter and leave to the map, the map settles which label is
 * hovered, and the tab rewrites its line. The hovered label is held by both the map and the tab,
 * so each path that changes it updates both.
 */
#include "MorseApp/Learn/ProgressTabView.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

enum class Group { letter, digit, mark, long_, none };

// Sorts by UTF-16 length first: one unit or a surrogate pair is a single character, anything
// longer is long_. So "5" is a digit, "?" a mark and a three-letter label long_. A base letter
// followed by a combining accent is two units and no surrogate pair, so it counts as long_ too.
Group groupOf(const QString& label) {
    if (label.isEmpty()) {
        return Group::none;
    }
    // One user-perceived character: a letter, a digit or a mark; more is a long label.
    if (label.size() == 1 || (label.size() == 2 && label.at(0).isHighSurrogate())) {
        const char32_t code = label.size() == 1 ? char32_t(label.at(0).unicode())
                                                : QChar::surrogateToUcs4(label.at(0), label.at(1));
        if (QChar::isLetter(code)) {
            return Group::letter;
        }
        if (QChar::isNumber(code)) {
            return Group::digit;
        }
        return Group::mark;
    }
    return Group::long_;
}

// Between the sheet's edge and the map, on all four sides.
constexpr int padding = 10;
constexpr int lineHeight = 14;
constexpr int spacing = 8; // between the sheet and the line

} // namespace

HeatTileView::HeatTileView(HeatTile tile, QWidget* parent)
    : QWidget(parent)
    , m_tile(std::move(tile)) {
    setAttribute(Qt::WA_Hover);
    // Both texts are read from m_tile, since the parameter has already been moved from.
    setToolTip(HeatMapView::detail(m_tile));
    setAccessibleName(accessibility(m_tile));
}

// The tooltip and the accessible name are derived from the tile, so they are renewed with it. An
// equal tile returns early and costs no repaint.
void HeatTileView::setTile(HeatTile tile) {
    if (tile == m_tile) {
        return;
    }
    m_tile = std::move(tile);
    setToolTip(HeatMapView::detail(m_tile));
    setAccessibleName(accessibility(m_tile));
    update();
}

void HeatTileView::setHovered(bool hovered) {
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    update();
}

// Opacity of the accent, from 0.12 at no accuracy to 0.90 at full: an accuracy of 0.5 gives 0.12 +
// 0.39 = 0.51. Values above 1 are capped, and a missing or negative accuracy gets the floor, so an
// introduced tile stays visible.
double HeatTileView::fill(const HeatTile& tile) {
    if (tile.accuracy && *tile.accuracy >= 0) {
        return 0.12 + 0.78 * std::min(*tile.accuracy, 1.0);
    }
    return 0.12;
}

// A glyph not introduced has no accent behind its label, so it is refused white whatever its
// accuracy says.
bool HeatTileView::whiteLabel(const HeatTile& tile) {
    return tile.introduced && fill(tile) >= whiteFrom;
}

bool HeatTileView::showsDot(const HeatTile& tile) {
    return tile.introduced && tile.attempts < fewAttempts;
}

// The percent stays empty unless the glyph is introduced and has an accuracy, which keeps "no
// figure" apart from 0. An accuracy of 0.875 is rounded to 88.
QString HeatTileView::accessibility(const HeatTile& tile) {
    std::optional<int> percent;
    if (tile.introduced && tile.accuracy) {
        percent = static_cast<int>(std::lround(*tile.accuracy * 100));
    }
    return Copy::Progress::tileLabel(tile.face.label, percent);
}

std::vector<DrawnText> HeatTileView::texts() const {
    const bool single = groupOf(m_tile.face.label) != Group::long_;
    return {DrawnText::placed(m_tile.face.label,
                              TypeScale::system(single ? 13 : 11, QFont::DemiBold), QRectF(rect()),
                              Qt::AlignCenter)};
}

// Paints from back to front: accent or hairline border, label, dot, then the hover ring, which
// therefore lies over the rest.
void HeatTileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double s = fill(m_tile);
    if (m_tile.introduced) {
        QColor accent = Theme::accent();
        accent.setAlphaF(static_cast<float>(s));
        painter.fillPath(Painting::continuousRect(box, cornerRadius), accent);
    } else {
        painter.strokePath(Painting::innerBorder(box, cornerRadius, 0.5),
                           QPen(QColor::fromRgbF(0, 0, 0, 0.12), 0.5));
    }
    const bool white = whiteLabel(m_tile);
    QColor ink = white ? QColor(Qt::white) : Theme::ink();
    if (!m_tile.introduced) {
        ink = Theme::tertiaryLabel();
    }
    painter.setPen(ink);
    for (const DrawnText& text : texts()) {
        painter.setFont(text.font);
        painter.drawText(text.room, Qt::AlignCenter, text.text);
    }
    if (showsDot(m_tile)) {
        const QColor dot = white ? QColor::fromRgbF(1, 1, 1, 0.9) : Theme::accent();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        // A circle 4 wide, 4 in from the top and right edges: in a tile 40 wide it spans 32 to 36.
        painter.drawEllipse(QRectF(box.right() - 4 - 4, box.top() + 4, 4, 4));
    }
    if (m_hovered) {
        QColor ring = Theme::ink();
        ring.setAlphaF(0.55f);
        painter.strokePath(Painting::innerBorder(box, cornerRadius, 1.5), QPen(ring, 1.5));
    }
}

void HeatTileView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onHover) {
        onHover(true);
    }
}

void HeatTileView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onHover) {
        onHover(false);
    }
}

HeatMapView::HeatMapView(QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Accuracy by character"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Only letters wrap at the column count; digits share one row, and marks and long labels share the
// last. The order within each group is that of the input. Groups with no tiles add no row, so an
// empty input gives no rows.
std::vector<HeatMapView::Row> HeatMapView::rows(const std::vector<HeatTile>& tiles) {
    std::vector<HeatTile> letters, digits, marks, longs;
    for (const HeatTile& tile : tiles) {
        switch (groupOf(tile.face.label)) {
        case Group::letter:
            letters.push_back(tile);
            break;
        case Group::digit:
            digits.push_back(tile);
            break;
        case Group::mark:
            marks.push_back(tile);
            break;
        case Group::long_:
            longs.push_back(tile);
            break;
        // A tile with an empty label gets no slot, and so no widget.
        case Group::none:
            break;
        }
    }
    std::vector<Row> rows;
    for (std::size_t start = 0; start < letters.size(); start += columns) {
        const std::size_t end = std::min(letters.size(), start + columns);
        rows.emplace_back(letters.begin() + static_cast<std::ptrdiff_t>(start),
                          letters.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (!digits.empty()) {
        rows.emplace_back(digits.begin(), digits.end());
    }
    if (!marks.empty() || !longs.empty()) {
        Row last(marks.begin(), marks.end());
        if (!marks.empty() && !longs.empty()) {
            // An empty slot takes up a column, leaving a gap between the marks and the long
            // labels.
            last.emplace_back(std::nullopt);
        }
        last.insert(last.end(), longs.begin(), longs.end());
        rows.push_back(std::move(last));
    }
    return rows;
}

// The width is at most 1.25 times the row height, and the height never exceeds the width. With
// rows 20 high and columns 40 wide a tile is 25 by 20; with columns only 15 wide it is 15 by 15.
// Zero rows are counted as one to avoid dividing by zero, and space too small for the gaps gives
// 0, not a negative size.
QSizeF HeatMapView::tileSize(QSizeF space, int rows) {
    const double columnLimit = (space.width() - spacing * (columns - 1)) / columns;
    const double rowHeight = (space.height() - spacing * (rows - 1)) / std::max(rows, 1);
    const double width = std::max(0.0, std::min(1.25 * rowHeight, columnLimit));
    const double height = std::max(0.0, std::min(rowHeight, width));
    return {width, height};
}

QString HeatMapView::detail(const HeatTile& tile) {
    if (!tile.introduced) {
        return tile.face.label + QStringLiteral(": not met yet");
    }
    // The accuracy is shown as a count out of at most 10: 0.8 over 25 attempts reads as 8 of 10,
    // and 0.75 over 4 as 3 of 4. Without an accuracy the count right is 0.
    const int of = std::min(tile.attempts, 10);
    const int right = static_cast<int>(std::lround(tile.accuracy.value_or(0) * of));
    return Copy::Progress::detail(tile.face.label, right, of, tile.listenSeconds, tile.sendWPM);
}

// Reuses the existing widgets in slot order, deletes the surplus and creates what is lacking.
// Afterwards m_views holds one widget per filled slot, in the order of m_rows; relayout indexes by
// that order.
void HeatMapView::setTiles(std::vector<HeatTile> tiles) {
    m_rows = rows(tiles);
    std::size_t count = 0;
    for (const Row& row : m_rows) {
        count += static_cast<std::size_t>(
            std::ranges::count_if(row, [](const auto& slot) { return slot.has_value(); }));
    }
    while (m_views.size() > count) {
        delete m_views.back();
        m_views.pop_back();
    }
    std::size_t index = 0;
    for (const Row& row : m_rows) {
        for (const std::optional<HeatTile>& slot : row) {
            if (!slot) {
                continue;
            }
            if (index < m_views.size()) {
                m_views[index]->setTile(*slot);
            } else {
                auto* view = new HeatTileView(*slot, this);
                // The label is read from the view when the pointer moves, not captured here,
                // because setTile may since have given the view another glyph.
                view->onHover = [this, view](bool inside) {
                    hover(view->tile().face.label, inside);
                };
                // A child created after its parent is on screen stays hidden until shown.
                view->show();
                m_views.push_back(view);
            }
            // The ring belongs to the label, not the widget: a reused view may now hold a
            // different glyph.
            m_views[index]->setHovered(m_hovered == slot->face.label);
            ++index;
        }
    }
    relayout();
}

// Does not call onHovered, so the tab can set the label from outside without being called back.
void HeatMapView::setHovered(std::optional<QString> label) {
    m_hovered = std::move(label);
    for (HeatTileView* view : m_views) {
        view->setHovered(m_hovered == view->tile().face.label);
    }
}

// Leaving a tile clears the label only if that tile is still the hovered one. If B is entered
// before A reports its leave, the late leave changes nothing and is not reported.
void HeatMapView::hover(const QString& label, bool inside) {
    if (inside) {
        setHovered(label);
    } else if (m_hovered == label) {
        setHovered(std::nullopt);
    } else {
        return;
    }
    if (onHovered) {
        onHovered(m_hovered);
    }
}

void HeatMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Centres the block both ways. The left edge comes from the full column count, not from each row's
// length, so shorter rows line up with the first column.
void HeatMapView::relayout() {
    const int n = static_cast<int>(m_rows.size());
    const QSizeF tile = tileSize(QSizeF(size()), n);
    const double frameWidth = columns * tile.width() + spacing * (columns - 1);
    const double stackHeight = n * tile.height() + spacing * std::max(n - 1, 0);
    const double left = (width() - frameWidth) / 2;
    const double top = (height() - stackHeight) / 2;
    std::size_t index = 0;
    for (int r = 0; r < n; ++r) {
        const Row& row = m_rows[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < row.size(); ++c) {
            // An empty slot advances the column but not the view index, as it has no widget.
            if (!row[c]) {
                continue;
            }
            const double x = left + static_cast<double>(c) * (tile.width() + spacing);
            const double y = top + r * (tile.height() + spacing);
            m_views[index++]->setGeometry(QRectF(x, y, tile.width(), tile.height()).toRect());
        }
    }
}

ProgressTabView::ProgressTabView(ProgressModel model, QWidget* parent)
    : QWidget(parent)
    , m_sheet(new GlassSheet(14, this))
    , m_map(new HeatMapView(m_sheet))
    , m_line(new QLabel(this)) {
    auto* sheetLayout = new QVBoxLayout(m_sheet);
    sheetLayout->setContentsMargins(padding, padding, padding, padding);
    sheetLayout->addWidget(m_map);
    // The system font's digits are of one width already: the line does not jitter.
    m_line->setFont(TypeScale::caption());
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_line->setPalette(palette);
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setFixedHeight(lineHeight);
    // Keeps a label that contains markup characters from being read as rich text.
    m_line->setTextFormat(Qt::PlainText);
    // Ignoring the text's width keeps a long line from forcing the tab wider.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The map has already marked its own tile by now, so only the tab's copy and the line are
    // brought up to date.
    m_map->onHovered = [this](std::optional<QString> label) {
        m_hovered = std::move(label);
        refreshLine();
    };
    // Comes last, as it needs the map, the line and the callback in place.
    setModel(std::move(model));
}

void ProgressTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The sheet's shadows reach into the room around it: its widget is placed by the sheet.
    const int lineTop = height() - lineHeight;
    // The visible sheet, without its shadows: at a height of 200 the line starts at 186 and the
    // sheet runs from 4 to 178.
    const QRect sheet(GlassSheet::shadowMargins.left(), 4,
                      width() - GlassSheet::shadowMargins.left() -
                          GlassSheet::shadowMargins.right(),
                      lineTop - spacing - 4);
    m_sheet->setGeometry(GlassSheet::frameForSheet(sheet));
    m_line->setGeometry(0, lineTop, width(), lineHeight);
}

QSize ProgressTabView::minimumSizeHint() const {
    return {240, 120};
}

// The hover survives a new model, so the line is refreshed to show the hovered glyph's new
// figures.
void ProgressTabView::setModel(ProgressModel model) {
    m_model = std::move(model);
    m_map->setTiles(m_model.tiles);
    refreshLine();
}

void ProgressTabView::setHovered(std::optional<QString> label) {
    m_hovered = std::move(label);
    m_map->setHovered(m_hovered);
    refreshLine();
}

// A hovered label that matches no tile, for instance after the model changed, falls back to the
// summary.
QString ProgressTabView::line() const {
    if (m_hovered) {
        const auto tile = std::ranges::find(m_model.tiles, *m_hovered,
                                            [](const HeatTile& tile) { return tile.face.label; });
        if (tile != m_model.tiles.end()) {
            return HeatMapView::detail(*tile);
        }
    }
    return Copy::Progress::summary(m_model.currentWPM, m_model.daysPractised);
}

// Unchanged text is left alone, and the accessible name is set only together with the text so the
// two stay equal.
void ProgressTabView::refreshLine() {
    const QString text = line();
    if (text != m_line->text()) {
        m_line->setText(text);
        m_line->setAccessibleName(text);
    }
}

} // namespace kestrune
