#include "MorseApp/Learn/ReferenceChart.h"

#include "MorseApp/Kit/FocusRing.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/SegmentedPicker.h"
#include "MorseApp/Kit/Theme.h"
#include "MorseApp/Learn/HoverPlayer.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

GlyphFace faceOf(const MorseGlyph& glyph) {
    return {Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})};
}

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
    case ReferenceTab::punctuation: {
        std::vector<GlyphFace> result;
        for (const QString& character : MorseTable::characters()) {
            const QChar first = character.isEmpty() ? QChar() : character.at(0);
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

void ReferenceTile::setFace(GlyphFace face) {
    if (face == m_face) {
        return;
    }
    m_face = std::move(face);
    setAccessibleName(accessibility(m_face));
    update();
}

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

std::vector<QRectF> ReferenceTile::codeMarks(const MorseCode& code, double width, double largest) {
    std::vector<QRectF> marks;
    if (code.empty()) {
        return marks;
    }
    // In dots: 1 a dit, 3 a dah, 1 between two elements.
    double units = double(code.size()) - 1;
    for (const MorseSymbol symbol : code) {
        units += symbol == MorseSymbol::dit ? 1 : 3;
    }
    // Whole pixels down to 2, then fractions rather than cutting the code.
    double dot = std::min(largest, std::floor(width / units));
    if (dot < 2) {
        dot = std::min(largest, width / units);
    }
    const double total = units * dot;
    double x = -total / 2;
    if (dot >= 2) {
        x = std::round(x);
    }
    for (const MorseSymbol symbol : code) {
        const double length = symbol == MorseSymbol::dit ? dot : 3 * dot;
        marks.emplace_back(x, -dot / 2, length, dot);
        x += length + dot;
    }
    return marks;
}

double ReferenceTile::commonDot(const std::vector<GlyphFace>& faces, double width) {
    double dot = codeDot;
    for (const GlyphFace& face : faces) {
        const std::vector<QRectF> marks = codeMarks(face.code, width);
        if (!marks.empty()) {
            dot = std::min(dot, marks.front().height());
        }
    }
    return dot;
}

void ReferenceTile::setCodeDot(double dot) {
    if (dot != m_dot) {
        m_dot = dot;
        update();
    }
}

bool ReferenceTile::hitsTarget(QPointF point) const {
    return Painting::continuousRect(QRectF(rect()), cornerRadius).contains(point);
}

std::vector<DrawnText> ReferenceTile::texts() const {
    const QRectF sheet = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QFont labelFont = TypeScale::system(17, QFont::DemiBold);
    const QFontMetricsF labelMetrics(labelFont);
    // The marks under the label take the height the code's line of text would.
    const double codeLine = QFontMetricsF(TypeScale::monospaced(11)).height();
    const double stack = labelMetrics.height() + 3 + codeLine;
    const double top = std::round(sheet.center().y() - stack / 2);
    return {DrawnText::placed(m_face.label, labelFont,
                              QRectF(sheet.left(), top, sheet.width(), labelMetrics.height()),
                              Qt::AlignCenter)};
}

void ReferenceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring grows 3 points beyond the sheet: the sheet is drawn inset by that much.
    const QRectF sheet = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QPainterPath shape = Painting::continuousRect(sheet, cornerRadius);
    Painting::paintShadow(
        painter, shape, QColor::fromRgbF(0, 0, 0, GlassSheet::contactShadow.opacity),
        GlassSheet::contactShadow.blurRadius, {0, GlassSheet::contactShadow.offsetY});
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, GlassSheet::fillOpacity));
    const DrawnText label = texts().front();
    const double codeLine = QFontMetricsF(TypeScale::monospaced(11)).height();
    const double top = label.room.top();
    const QFontMetricsF labelMetrics(label.font);
    painter.setFont(label.font);
    painter.setPen(Theme::ink());
    painter.drawText(label.room, Qt::AlignCenter, label.text);
    painter.save();
    painter.translate(std::round(sheet.center().x()),
                      std::round(top + labelMetrics.height() + 3 + codeLine / 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::secondaryLabel());
    for (const QRectF& mark : codeMarks(m_face.code, sheet.width() - 8, m_dot)) {
        painter.drawRoundedRect(mark, mark.height() / 2, mark.height() / 2);
    }
    painter.restore();
    if (isSelected()) {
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

ReferenceView::ReferenceView(ReferenceModel model, QWidget* parent)
    : QWidget(parent)
    , m_picker([] {
        QStringList titles;
        for (const ReferenceTab tab : allReferenceTabs) {
            titles.append(referenceTitle(tab));
        }
        return new SegmentedPicker(QStringLiteral("Characters"), titles);
    }())
    , m_hint(new QLabel(QStringLiteral("Rest the pointer on a character to hear it.")))
    , m_grid(new QWidget(this)) {
    m_picker->setParent(this);
    m_hint->setParent(this);
    m_hint->setFont(TypeScale::caption());
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiaryLabel());
    m_hint->setPalette(palette);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_picker->onChoose = [this](int index) {
        if (onTab && index >= 0 && index < static_cast<int>(allReferenceTabs.size())) {
            onTab(allReferenceTabs[static_cast<std::size_t>(index)]);
        }
    };
    setModel(std::move(model));
}

QSize ReferenceView::minimumSizeHint() const {
    return {m_picker->sizeHint().width() + 8, headerHeight + 8 + 3 * 24 + 2 * spacing};
}

std::vector<std::vector<GlyphFace>> ReferenceView::rows(const std::vector<GlyphFace>& faces) {
    std::vector<std::vector<GlyphFace>> result;
    for (std::size_t start = 0; start < faces.size(); start += columns) {
        const std::size_t end = std::min(faces.size(), start + columns);
        result.emplace_back(faces.begin() + static_cast<std::ptrdiff_t>(start),
                            faces.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return result;
}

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
    while (m_tiles.size() > m_model.faces.size()) {
        delete m_tiles.back();
        m_tiles.pop_back();
    }
    for (std::size_t i = 0; i < m_model.faces.size(); ++i) {
        const GlyphFace& face = m_model.faces[i];
        if (i == m_tiles.size()) {
            auto* tile = new ReferenceTile(face, m_grid);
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
        m_tiles[i]->setPlaying(m_model.playing == face);
    }
    relayout();
}

void ReferenceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ReferenceView::relayout() {
    const QSize picker = m_picker->sizeHint();
    const int hintLeft = picker.width() + 8;
    const int room = std::max(0, width() - hintLeft);
    // The hint shrinks to 90 % before it is cut, by fractions of a pixel: whole pixels would
    // take 11 to 9, and a hint that holds at 10 would be smaller than it need be.
    QFont font = TypeScale::caption();
    const double natural = QFontMetricsF(font).horizontalAdvance(m_hint->text());
    if (natural > room && natural > 0) {
        const double scale = std::max(leastHintScale, room / natural);
        const double pixels = TypeScale::caption().pixelSize() * scale;
        font.setPointSizeF(pixels * 72 / logicalDpiY());
        // Rounding in the metrics may leave it a hair too wide: a step smaller, never below 90 %.
        const double least = TypeScale::caption().pixelSize() * leastHintScale * 72 / logicalDpiY();
        while (font.pointSizeF() - 0.05 >= least &&
               QFontMetricsF(font).horizontalAdvance(m_hint->text()) > room) {
            font.setPointSizeF(font.pointSizeF() - 0.05);
        }
    }
    m_hint->setFont(font);
    // Still too wide at 90 %, it takes a second line and the header grows to hold it; a tip
    // cut short helps nobody, so where two lines do not hold it either it is left out.
    const QFontMetricsF metrics(font);
    const bool oneLine = metrics.horizontalAdvance(m_hint->text()) <= room;
    const QRectF twoLines =
        metrics.boundingRect(QRectF(0, 0, room, 1 << 20), Qt::TextWordWrap, m_hint->text());
    const bool whole = oneLine || (room > 0 && twoLines.height() <= 2 * metrics.lineSpacing() + 1);
    m_hint->setWordWrap(!oneLine);
    m_hint->setVisible(whole);
    // The header is as tall as the picker where the picker is taller than its row, and as the
    // hint's two lines.
    const int header =
        std::max({headerHeight, picker.height(),
                  oneLine || !whole ? 0 : static_cast<int>(std::ceil(twoLines.height()))});
    m_picker->setGeometry(0, (header - picker.height()) / 2, picker.width(), picker.height());
    m_hint->setGeometry(hintLeft, 0, room, header);
    const int gridTop = header + 8;
    m_grid->setGeometry(0, gridTop, width(), std::max(0, height() - gridTop));
    const std::vector<std::vector<GlyphFace>> cut = rows(m_model.faces);
    const QSizeF tile = tileSize(QSizeF(m_grid->size()), static_cast<int>(cut.size()));
    // The tile's sheet is inset 3 on each side, the code 4 more.
    const double dot = ReferenceTile::commonDot(m_model.faces, tile.width() - 14);
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setCodeDot(dot);
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_view);
    m_view->onTab = [this](ReferenceTab tab) {
        m_tab = tab;
        refresh();
    };
    m_view->onHover = [this](const GlyphFace& face, bool inside) { m_player->hover(face, inside); };
    m_view->onPlay = [this](const GlyphFace& face) { m_player->playNow(face); };
    m_playing =
        m_player->playing().subscribe([this](const std::optional<GlyphFace>&) { refresh(); });
}

ReferencePanel::~ReferencePanel() {
    m_player->cancelRest();
}

void ReferencePanel::refresh() {
    m_view->setModel({m_tab, referenceFaces(m_tab), m_player->playing().value()});
}

void ReferencePanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_player->cancelRest();
}

} // namespace kestrune
