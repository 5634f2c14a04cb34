/*
 * Builds the Morse reference chart: collects the faces of a tab, lays them out as tiles and passes
 * hovers and clicks on to a player. Data runs one way: the panel keeps the chosen tab, reads the
 * face now playing and hands the view a whole new model, which the view spreads over the tiles it
 * already has. Events run back through callbacks, from tile to view to panel, and end in a change
 * of tab or a call on the player. The view never edits its model in answer to an event, so the
 * tiles and the outline change only once the panel calls setModel.
 */
#include "MorseApp/Learn/ReferenceChart.h"

#include "MorseApp/Kit/FittedLine.h"
#include "MorseWidgets/FocusRing.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/LineView.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/HoverPlayer.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// A glyph without an entry in the table still gets a face, with a default MorseCode in place of
// its code, so the lists built from this never lose an item.
GlyphFace faceOf(const MorseGlyph& glyph) {
    return {Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})};
}

// Makes one face for each UTF-16 unit, which suits the plain ASCII strings passed in here; a
// character stored as a surrogate pair would be split in two.
std::vector<GlyphFace> facesOf(const QString& characters) {
    std::vector<GlyphFace> result;
    for (const QChar character : characters) {
        result.push_back(faceOf(MorseGlyph::character(QString(character))));
    }
    return result;
}

} // namespace

QString referenceTitle(ReferenceTab tab) {
    switch (tab) {
    case ReferenceTab::letters:
        return QStringLiteral("Letters");
    case ReferenceTab::figures:
        return QStringLiteral("Figures");
    case ReferenceTab::punctuation:
        return QStringLiteral("Punctuation");
    case ReferenceTab::prosigns:
        return QStringLiteral("Prosigns");
    }
    return {};
}

std::vector<GlyphFace> referenceFaces(ReferenceTab tab) {
    switch (tab) {
    case ReferenceTab::letters:
        return facesOf(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    case ReferenceTab::figures:
        return facesOf(QStringLiteral("1234567890"));
    // Punctuation is what remains of the table once letters, digits, + and = are taken out; those
    // two open the prosigns tab instead, so no character is listed under both. Only the first
    // character of an entry is tested for being a letter or number.
    case ReferenceTab::punctuation: {
        std::vector<GlyphFace> result;
        for (const QString& character : MorseTable::characters()) {
            const QChar first = character.isEmpty() ? QChar() : character.at(0);
            // The empty test has to stand here as well: an empty entry yields a null QChar, which
            // is neither letter nor number and would otherwise pass as punctuation.
            if (character.isEmpty() || first.isLetter() || first.isNumber() || character == u"+" ||
                character == u"=") {
                continue;
            }
            result.push_back(faceOf(MorseGlyph::character(character)));
        }
        return result;
    }
    case ReferenceTab::prosigns: {
        std::vector<GlyphFace> result = facesOf(QStringLiteral("+="));
        for (const Prosign prosign : allProsigns) {
            result.push_back(faceOf(MorseGlyph::prosign(prosign)));
        }
        return result;
    }
    }
    return {};
}

ReferenceTile::ReferenceTile(GlyphFace face, QWidget* parent)
    : TapTarget(parent)
    , m_face(std::move(face)) {
    setAttribute(Qt::WA_Hover);
    setAccessibleName(accessibility(m_face));
    setTabStop(true);
}

// Lets a tile be reused for another character. The accessible name is derived from the face, so it
// has to be renewed with it, or a screen reader would go on announcing the old character.
void ReferenceTile::setFace(GlyphFace face) {
    if (face == m_face) {
        return;
    }
    m_face = std::move(face);
    setAccessibleName(accessibility(m_face));
    update();
}

// The playing state is kept only as the base class's selected flag, which isPlaying() and
// paintEvent read back, so the outline and the state told to assistive technology cannot drift
// apart.
void ReferenceTile::setPlaying(bool playing) {
    if (playing == isSelected()) {
        return;
    }
    setSelected(playing);
    update();
}

QString ReferenceTile::accessibility(const GlyphFace& face) {
    return face.label + QStringLiteral(", ") + MorseString::spoken(face.code);
}

QFont ReferenceTile::codeFont() {
    QFont font = TypeScale::monospaced(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

// Tests against the whole widget, not the sheet drawn 3 points further in, so the margin around
// the sheet takes clicks too, while the corners outside the curve do not.
bool ReferenceTile::hitsTarget(QPointF point) const {
    return Painting::continuousRect(QRectF(rect()), cornerRadius).contains(point);
}

// Centres label, a gap of 3 and code as one block. In a tile 54 high the sheet runs from 3 to 51
// with its centre at 27; for a label 20 high and a code 14 high the block is 37, and its top is 27
// - 18.5 = 8.5, rounded to 9. The order of the result matters: paintEvent picks colours by
// position.
std::vector<DrawnText> ReferenceTile::texts() const {
    // The ring grows 3 points beyond the sheet: the sheet is drawn inset by that much.
    const QRectF sheet = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QFont labelFont = TypeScale::system(17, QFont::DemiBold);
    const double labelHeight = QFontMetricsF(labelFont).height();
    // A shrunk code keeps the row of the whole one, so the label stays put.
    const double codeHeight = QFontMetricsF(codeFont()).height();
    const double top = std::round(sheet.center().y() - (labelHeight + 3 + codeHeight) / 2);
    return {
        DrawnText::placed(m_face.label, labelFont,
                          QRectF(sheet.left(), top, sheet.width(), labelHeight), Qt::AlignCenter),
        FittedLine::placed(MorseString::of(m_face.code), codeFont(),
                           QRectF(sheet.left(), top + labelHeight + 3, sheet.width(), codeHeight),
                           Qt::AlignCenter, leastCodeScale)};
}

// Paints from back to front: shadow, sheet, texts, then at most one ring. A playing tile shows the
// accent outline even when it has the focus, since the focus ring is drawn only in the other
// branch.
void ReferenceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QPainterPath shape = Painting::continuousRect(sheet, cornerRadius);
    Painting::paintShadow(
        painter, shape, QColor::fromRgbF(0, 0, 0, GlassSheet::contactShadow.opacity),
        GlassSheet::contactShadow.blurRadius, {0, GlassSheet::contactShadow.offsetY});
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, GlassSheet::fillOpacity));
    const std::vector<DrawnText> shown = texts();
    const QColor colours[] = {Theme::ink(), Theme::secondaryLabel()};
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // The first text, the label, is drawn in ink and whatever follows in the secondary colour;
        // the minimum keeps the index inside the array of two.
        painter.setPen(colours[std::min<std::size_t>(k, 1)]);
        shown[k].paint(painter);
    }
    if (isSelected()) {
        // The ring follows the widget's edge, 3 points outside the sheet, so its radius is 10 + 3
        // = 13 to run parallel to the sheet's corners.
        painter.strokePath(Painting::innerBorder(QRectF(rect()), cornerRadius + 3, 2),
                           QPen(Theme::accent(), 2));
    } else if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), cornerRadius + 3);
    }
}

void ReferenceTile::enterEvent(QEnterEvent* event) {
    TapTarget::enterEvent(event);
    if (onHover) {
        onHover(true);
    }
}

void ReferenceTile::leaveEvent(QEvent* event) {
    TapTarget::leaveEvent(event);
    if (onHover) {
        onHover(false);
    }
}

// The picker's titles are added in the order of allReferenceTabs, so a picker index is also an
// index into that array. Both onChoose and setModel rely on this; reordering one side alone would
// select the wrong tab.
ReferenceView::ReferenceView(ReferenceModel model, QWidget* parent)
    : QWidget(parent)
    , m_picker([] {
        QStringList titles;
        for (const ReferenceTab tab : allReferenceTabs) {
            titles.append(referenceTitle(tab));
        }
        return new SegmentedPicker(QStringLiteral("Characters"), titles);
    }())
    , m_hint(new LineView(TypeScale::caption(), Theme::tertiaryLabel(), leastHintScale))
    , m_grid(new QWidget(this)) {
    m_picker->setParent(this);
    m_hint->setParent(this);
    m_hint->setText(hintText());
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_picker->onChoose = [this](int index) {
        if (onTab && index >= 0 && index < static_cast<int>(allReferenceTabs.size())) {
            onTab(allReferenceTabs[static_cast<std::size_t>(index)]);
        }
    };
    // Has to come last: setModel uses the picker, the hint and the grid, and lays them all out.
    setModel(std::move(model));
}

// Room for the header, a gap of 8 and three rows of 24 with their gaps: 22 + 8 + 72 + 12 = 114
// high. At this least width the hint is left with no room at all.
QSize ReferenceView::minimumSizeHint() const {
    return {m_picker->sizeHint().width() + 8, headerHeight + 8 + 3 * 24 + 2 * spacing};
}

// The last row may be short and is not padded: 26 letters give rows of 9, 9 and 8. An empty list
// gives no rows.
std::vector<std::vector<GlyphFace>> ReferenceView::rows(const std::vector<GlyphFace>& faces) {
    std::vector<std::vector<GlyphFace>> result;
    for (std::size_t start = 0; start < faces.size(); start += columns) {
        const std::size_t end = std::min(faces.size(), start + columns);
        result.emplace_back(faces.begin() + static_cast<std::ptrdiff_t>(start),
                            faces.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return result;
}

// Shares out what the gaps leave. A space of 480 by 150 with 3 rows gives tiles (480 - 48) / 9 =
// 48 wide and (150 - 12) / 3 = 46 high; at a height of 200 the share would be 62.7 and is held to
// 54. Zero rows count as one to avoid dividing by zero, and a space smaller than its gaps gives 0
// rather than a negative size.
QSizeF ReferenceView::tileSize(QSizeF space, int rows) {
    const int n = std::max(rows, 1);
    const double width = (space.width() - spacing * (columns - 1)) / columns;
    const double height = std::min<double>(tallest, (space.height() - spacing * (n - 1)) / n);
    return {std::max(0.0, width), std::max(0.0, height)};
}

void ReferenceView::setModel(ReferenceModel model) {
    m_model = std::move(model);
    const auto index = std::ranges::find(allReferenceTabs, m_model.tab) - allReferenceTabs.begin();
    m_picker->setSelected(static_cast<int>(index));
    // Surplus tiles go first, so that tile i stands for face i in the loop below. A model that
    // differs only in the playing face has as many faces as before, so a click that starts
    // playback does not delete the tile it came from.
    while (m_tiles.size() > m_model.faces.size()) {
        delete m_tiles.back();
        m_tiles.pop_back();
    }
    for (std::size_t i = 0; i < m_model.faces.size(); ++i) {
        const GlyphFace& face = m_model.faces[i];
        if (i == m_tiles.size()) {
            auto* tile = new ReferenceTile(face, m_grid);
            // The callbacks ask the tile for its face when the event comes instead of capturing
            // the face, because a reused tile may by then stand for another character.
            tile->onHover = [this, tile](bool inside) {
                if (onHover) {
                    onHover(tile->face(), inside);
                }
            };
            tile->setAction([this, tile] {
                if (onPlay) {
                    onPlay(tile->face());
                }
            });
            tile->show();
            m_tiles.push_back(tile);
        }
        m_tiles[i]->setFace(face);
        // With nothing playing the optional is empty and equals no face, which clears the outline
        // on every tile.
        m_tiles[i]->setPlaying(m_model.playing == face);
    }
    relayout();
}

void ReferenceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

QString ReferenceView::hintText() {
    return QStringLiteral("Rest the pointer on a character to hear it.");
}

// Places everything by hand: picker on the left, hint in the rest of the header, grid below.
// Called after a new model as well as on resize, since a different number of rows changes the tile
// height even when the view keeps its size.
void ReferenceView::relayout() {
    const QSize picker = m_picker->sizeHint();
    const int hintLeft = picker.width() + 8;
    const int room = std::max(0, width() - hintLeft);
    // The header is as tall as the picker where the picker is taller than its row.
    const int header = std::max(headerHeight, picker.height());
    m_picker->setGeometry(0, (header - picker.height()) / 2, picker.width(), picker.height());
    m_hint->setGeometry(hintLeft, 0, room, header);
    const int gridTop = header + 8;
    m_grid->setGeometry(0, gridTop, width(), std::max(0, height() - gridTop));
    const std::vector<std::vector<GlyphFace>> cut = rows(m_model.faces);
    const QSizeF tile = tileSize(QSizeF(m_grid->size()), static_cast<int>(cut.size()));
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        // Each position is worked out from the exact size and rounded only here, so rounding
        // errors do not add up along a row. With tiles of 48 by 46, tile 10 is in row 1, column 1,
        // at (54, 52).
        m_tiles[i]->setGeometry(QRectF(column * (tile.width() + spacing),
                                       row * (tile.height() + spacing), tile.width(), tile.height())
                                    .toRect());
    }
}

ReferencePanel::ReferencePanel(std::weak_ptr<LearnInstrument> instrument, SettingsStore& store,
                               QWidget* parent)
    : ReferencePanel(HoverPlayer::reference(std::move(instrument), store), parent) {}

ReferencePanel::ReferencePanel(std::unique_ptr<HoverPlayer> player, QWidget* parent)
    : QWidget(parent)
    , m_player(std::move(player))
    , m_view(new ReferenceView({}, this)) {
    // The Learn place's panel pads it already: the chart takes the width it is given.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The tab is stored before the refresh because refresh() builds the model from m_tab.
    m_view->onTab = [this](ReferenceTab tab) {
        m_tab = tab;
        refresh();
    };
    m_view->onHover = [this](const GlyphFace& face, bool inside) { m_player->hover(face, inside); };
    m_view->onPlay = [this](const GlyphFace& face) { m_player->playNow(face); };
    m_playing =
        m_player->playing().subscribe([this](const std::optional<GlyphFace>&) { refresh(); });
}

// Drops a rest still waiting while the panel is whole. The members then go in reverse order, the
// subscription before the player it listens to.
ReferencePanel::~ReferencePanel() {
    m_player->cancelRest();
}

// Rebuilds the whole model for a change of either tab or playing face; tiles whose face and state
// stay the same return early and do not repaint.
void ReferencePanel::refresh() {
    m_view->setModel({m_tab, referenceFaces(m_tab), m_player->playing().value()});
}

void ReferencePanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_player->cancelRest();
}

} // namespace kestrune
