/*
 * Shows three sheets side by side, Learn, Write and Transcribe, each with a picture on a plate
 * above a title and a line of text. A new model goes through refresh(), which sets the Learn tape,
 * swaps the Start button for a chevron or back, and gives all three sheets the same number of text
 * lines. That number depends on the room the Learn line has, so a resized label reports back
 * through onLineRoom and may cause another refresh. Clicks leave through onStart and onPillar.
 */
#include "MorseApp/Home/HomeView.h"

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/CurvedTape.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseApp/Kit/Symbols.h"
#include "MorseWidgets/Theme.h"
#include "MorseCore/Course.h"
#include "MorseCore/Graphemes.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/MorseTable.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr int spacing = 12;       // between the sheets
constexpr int mostLearnFaces = 6; // the Learn tape shows at most these

// A glyph without a code keeps its place with an empty code, so the faces match the glyphs one to
// one.
GlyphFace faceOf(const MorseGlyph& glyph) {
    return {Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})};
}

QStringList labelsOf(const std::vector<GlyphFace>& faces) {
    QStringList labels;
    for (const GlyphFace& face : faces) {
        labels.append(face.label);
    }
    return labels;
}

// Both sizes share the letter band and the paper height; the marks, their slots and gaps and the
// letters differ.
BleedingTapeModel learnTapeSized(const std::vector<GlyphFace>& faces, bool large) {
    BleedingTapeModel model;
    model.faces = faces;
    model.unit = large ? 4.5 : 2.6;
    model.minSlot = large ? 30 : 20;
    model.gapUnits = large ? 3 : 2;
    model.letterFont = large ? TypeScale::illustration() : TypeScale::system(20, QFont::DemiBold);
    model.letterHeight = 40;
    model.printsLabels = false;
    model.paperHeight = 22;
    model.anchor = 0.5;
    model.inset = 0;
    return model;
}

// The Learn tape for a picture `room` wide (none before it is laid out): large for fewer than
// four faces, and smaller for more or where the large marks would run out of the picture.
BleedingTapeModel learnTape(const std::vector<GlyphFace>& faces, int room) {
    BleedingTapeModel large = learnTapeSized(faces, true);
    // Three faces that need 210 in a room of 200 take the smaller tape; four faces take it
    // whatever the room. With no room known yet, the count alone decides.
    if (faces.size() < 4 && (room <= 0 || TapePrint::layoutOf(large).width <= room)) {
        return large;
    }
    return learnTapeSized(faces, false);
}

// The quiet chevron of a sheet that leads somewhere.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(12, 12);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Symbols::chevronRight(painter, QRectF(rect()), Theme::tertiaryLabel());
    }
};

} // namespace

HomeModel HomeModel::suggesting(const LearnProgress& progress, const Course& course) {
    HomeModel model;
    const int number = progress.suggestedChapter(course);
    model.suggested.number = number;
    model.suggested.state = ChapterState::current();
    // Looked up by chapter number, not by position. A number the course does not have leaves the
    // faces empty, while the model still carries the number.
    const auto chapter = std::ranges::find(course.chapters, number, &Chapter::number);
    if (chapter != course.chapters.end()) {
        for (const MorseGlyph& glyph : chapter->newGlyphs) {
            model.suggested.faces.push_back(faceOf(glyph));
        }
    }
    if (const std::optional<Focus> focus = progress.focus(course)) {
        FocusCard card{focus->chapter, {}};
        for (const MorseGlyph& glyph : focus->glyphs) {
            card.faces.push_back(faceOf(glyph));
        }
        model.focus = std::move(card);
    }
    // Set apart from the focus: a finished course may still have letters to practise, and the code
    // below lets the focus win.
    model.courseDone = progress.courseDone(course);
    return model;
}

PillarSheet::PillarSheet(const QString& title, QWidget* art, QWidget* trailing, QWidget* parent)
    : TapTarget(parent)
    , m_sheet(new GlassSheet(14, this))
    , m_art(art)
    , m_title(new QLabel(title))
    , m_line(new QLabel) {
    // The widget is larger than the visible sheet by the shadows' margins, which keep the plate
    // and the caption inside the sheet.
    setContentsMargins(GlassSheet::shadowMargins);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* plate = new Plate(10);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    // Art of a fixed height sits in the middle of the plate; other art fills it.
    const bool fixedHeight = m_art->sizePolicy().verticalPolicy() == QSizePolicy::Fixed;
    plateLayout->addWidget(m_art, 0, fixedHeight ? Qt::AlignVCenter : Qt::Alignment());
    // With an ignored width the plate decides how wide the art is, not the art's size hint. The
    // art's own policy is replaced here, so fixedHeight has to be read before.
    m_art->setSizePolicy(QSizePolicy::Ignored,
                         fixedHeight ? QSizePolicy::Fixed : QSizePolicy::Ignored);
    m_art->setMinimumSize(0, 0);
    auto* plateHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(plateHolder);
    holderLayout->setContentsMargins(6, 6, 6, 0);
    holderLayout->addWidget(plate);
    layout->addWidget(plateHolder, 1);

    m_title->setFont(TypeScale::title());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::label());
    m_title->setPalette(titlePalette);
    m_line->setFont(TypeScale::body());
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_line->setPalette(linePalette);
    m_line->setTextFormat(Qt::PlainText);
    // The text must not set the sheet's width: fitLine() cuts the text to the room, and a size
    // hint that took part in the layout would make the room follow the text.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* caption = new QWidget;
    m_caption = new QHBoxLayout(caption);
    m_caption->setContentsMargins(12, 9, 12, 11);
    m_caption->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    m_caption->addLayout(texts, 1);
    layout->addWidget(caption);
    // Needs m_caption, which takes the trailing widget in.
    setTrailing(trailing);
    setAccessibleName(title);
    // The label's width can change while the sheet's does not, as when the trailing widget is
    // swapped, so resizeEvent() alone would miss it.
    m_line->installEventFilter(this);
    // Keeps the glass behind the plate and the caption, which it would otherwise cover.
    m_sheet->lower();
    setTabStop(true);
}

void PillarSheet::focusInEvent(QFocusEvent* event) {
    TapTarget::focusInEvent(event);
    m_sheet->setFocusRingShown(true);
}

void PillarSheet::focusOutEvent(QFocusEvent* event) {
    TapTarget::focusOutEvent(event);
    m_sheet->setFocusRingShown(false);
}

// Takes ownership, and deletes the widget it replaces at once: a caller must drop its own pointers
// to the old one first. Passing the present widget again changes nothing, so it is not deleted by
// mistake.
void PillarSheet::setTrailing(QWidget* trailing) {
    if (trailing == m_trailing) {
        return;
    }
    if (m_trailing) {
        m_caption->removeWidget(m_trailing);
        delete m_trailing;
    }
    m_trailing = trailing;
    // The alignment follows the line count of this moment; setLine() sets it again when the count
    // changes.
    m_caption->addWidget(m_trailing, 0, m_lines < 2 ? Qt::AlignBottom : Qt::AlignVCenter);
}

// Reserves `lines` lines for the text, counting anything below 1 as 1. When `combined` is set, the
// line also becomes the sheet's accessible description. Call it after setTrailing(), since it
// aligns the trailing widget too.
void PillarSheet::setLine(const QString& line, int lines, bool combined) {
    m_lines = std::max(lines, 1);
    m_line->setWordWrap(m_lines > 1);
    m_fullLine = line;
    fitLine();
    m_line->setToolTip(line);
    const int lineHeight = QFontMetrics(TypeScale::body()).lineSpacing();
    // The full height is held even when the text fills less of it, so sheets given the same count
    // have captions of the same height. A changed height resizes the label, which leads back to
    // fitLine() through the event filter.
    m_line->setFixedHeight(lineHeight * m_lines);
    m_line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setAlignment(m_trailing, m_lines < 2 ? Qt::AlignBottom : Qt::AlignVCenter);
    setAccessibleDescription(combined ? line : QString());
}

void PillarSheet::resizeEvent(QResizeEvent* event) {
    TapTarget::resizeEvent(event);
    // The glass is in no layout, so it has to follow the widget's size by hand.
    m_sheet->setGeometry(rect());
    fitLine();
}

bool PillarSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line && event->type() == QEvent::Resize) {
        fitLine();
        // Comes after the fit because the view may answer with setLine(), which changes the count
        // and fits the text once more.
        if (onLineRoom) {
            onLineRoom();
        }
    }
    return TapTarget::eventFilter(watched, event);
}

namespace {

// A line shrinks to 85 % of its size before it is cut.
QFont leastLineFont() {
    QFont font = TypeScale::body();
    // Rounded down to whole pixels: 13 gives 11.05 and so 11. The floor of 1 is there because Qt
    // wants a pixel size above zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * 0.85))));
    return font;
}

} // namespace

// How many lines the text needs at its smallest size: 1 when it fits or the label has no width
// yet, otherwise 2 or more. It depends on the label's width and not on its height.
int PillarSheet::leastLines(const QString& line) const {
    const QFont least = leastLineFont();
    if (m_line->width() <= 0 || QFontMetricsF(least).horizontalAdvance(line) <= m_line->width()) {
        return 1;
    }
    // Wrapped at words as the line's label wraps it, in lines of the line's own height.
    const QRect bounds = QFontMetrics(least).boundingRect(QRect(0, 0, m_line->width(), 1 << 20),
                                                          Qt::TextWordWrap, line);
    const int height = QFontMetrics(TypeScale::body()).lineSpacing();
    // Divides rounding up: text 33 high in lines of 16 gives (33 + 15) / 16 = 3.
    return std::max(2, (bounds.height() + height - 1) / height);
}

// Picks the font and the text for the room the label has now. It starts from the body font and
// m_fullLine each time, not from what is shown, so a line that was shrunk or cut grows back when
// the room does.
void PillarSheet::fitLine() {
    // A line longer than its room ends in an ellipsis (the tooltip has it whole); a wrapped one
    // keeps its reserved lines.
    if (m_line->width() <= 0) {
        m_line->setText(m_fullLine);
        return;
    }
    if (m_lines > 1) {
        // Wrapped: the smaller size when the reserved lines do not hold it.
        QFont font = TypeScale::body();
        const auto fits = [this](const QFont& candidate) {
            const QFontMetrics metrics(candidate);
            const QRect bounds = metrics.boundingRect(QRect(0, 0, m_line->width(), 1 << 20),
                                                      Qt::TextWordWrap, m_fullLine);
            return bounds.height() <= m_line->height();
        };
        if (!fits(font)) {
            font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * 0.85))));
        }
        if (font != m_line->font()) {
            m_line->setFont(font);
        }
        m_line->setText(m_fullLine);
        return;
    }
    // It shrinks to 85 % before it is cut.
    QFont font = TypeScale::body();
    const int natural = QFontMetrics(font).horizontalAdvance(m_fullLine);
    if (natural > m_line->width()) {
        const double scale = std::max(0.85, static_cast<double>(m_line->width()) / natural);
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    }
    if (font != m_line->font()) {
        m_line->setFont(font);
    }
    // Measured in the chosen font; a line that fits comes back unchanged.
    m_line->setText(QFontMetrics(font).elidedText(m_fullLine, Qt::ElideRight, m_line->width()));
}

HomeView::HomeView(HomeModel model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model)) {
    // Starts with an empty tape and no trailing widget; refresh() at the end of the constructor
    // supplies both.
    m_learnTape = new BleedingTape(learnTape({}, 0));
    m_learn = new PillarSheet(QStringLiteral("Learn"), m_learnTape, nullptr, this);
    CurvedTapeModel hello{HomeView::hello(), 3.1, 24, 0.2};
    m_write = new PillarSheet(QStringLiteral("Write"), new CurvedTape(hello), new Chevron, this);
    MorseOnPaperModel cq{HomeView::cq(), 4.5, 30, 3, 22, TypeScale::illustration(), 40, 6,
                         Theme::ink()};
    m_transcribe =
        new PillarSheet(QStringLiteral("Transcribe"), new MorseOnPaper(cq), new Chevron, this);

    // A Learn line that is not whole in the lines its room gives takes more in every sheet.
    m_learn->onLineRoom = [this] {
        // The comparison ends the cycle: a refresh may change the label's height, but the needed
        // count follows from its width, so the resize that comes of it finds the counts equal.
        if (m_learn->lines() != shownLines()) {
            refresh();
        }
    };
    m_learn->setAction([this] {
        // With the chevron there is no Start button, so the whole sheet takes over its work.
        if (chevronOnly()) {
            start();
        } else if (onPillar) {
            onPillar(Pillar::learn);
        }
    });
    m_write->setAction([this] {
        if (onPillar) {
            onPillar(Pillar::write);
        }
    });
    m_transcribe->setAction([this] {
        if (onPillar) {
            onPillar(Pillar::transcribe);
        }
    });

    // Each sheet's widget reaches beyond the sheet by its shadows: the view places them itself.
    setMinimumSize(3 * 120 + 2 * spacing + panelInsets().left() + panelInsets().right(), 150);
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // Looks at m_start when the key is pressed, since refresh() makes and removes the button.
        // While the chevron is shown, Return does nothing here.
        if (m_start) {
            m_start->click();
        }
    });
    m_learnTape->installEventFilter(this);
    refresh();
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_learnTape && event->type() == QEvent::Resize) {
        // The tape's size follows from its room: a new width may take the other one.
        m_learnTape->setModel(learnTape(learnFaces(m_model), m_learnTape->width()));
    }
    return QWidget::eventFilter(watched, event);
}

HomeView::~HomeView() = default;

// An equal model causes no work; another one updates the existing sheets in place.
void HomeView::setModel(HomeModel model) {
    if (model == m_model) {
        return;
    }
    m_model = std::move(model);
    refresh();
}

// Splits the text into characters as a reader sees them and leaves out those without a Morse code,
// so the result can be shorter than the text.
std::vector<GlyphFace> HomeView::faces(const QString& text) {
    std::vector<GlyphFace> result;
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    // Takes neighbouring bounds in pairs: 0, 1, 2 give two characters. Written as i + 1 < size()
    // because size() - 1 would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const QString character = text.mid(bounds[i], bounds[i + 1] - bounds[i]);
        if (const std::optional<MorseCode> code = MorseTable::code(character)) {
            result.push_back({character, *code});
        }
    }
    return result;
}

const std::vector<GlyphFace>& HomeView::hello() {
    static const std::vector<GlyphFace> faces = HomeView::faces(QStringLiteral("HELLO"));
    return faces;
}

const std::vector<GlyphFace>& HomeView::cq() {
    static const std::vector<GlyphFace> faces = HomeView::faces(QStringLiteral("CQ"));
    return faces;
}

// The focus comes before the finished course, and both before the suggested chapter; learnFaces()
// puts the focus first as well, so the line and the tape speak of the same letters.
QString HomeView::chapterLine(const HomeModel& model) {
    if (model.focus) {
        return Copy::Home::focus(labelsOf(model.focus->faces), model.focus->chapter);
    }
    if (model.courseDone) {
        return QStringLiteral("You know every letter. Try copying by ear.");
    }
    return Copy::Home::chapter(model.suggested.number, labelsOf(model.suggested.faces));
}

std::vector<GlyphFace> HomeView::learnFaces(const HomeModel& model) {
    if (model.focus) {
        std::vector<GlyphFace> faces = model.focus->faces;
        // Of eight focus faces the tape shows the first six, while chapterLine() still passes on
        // all eight. The suggested chapter's faces are not cut.
        if (faces.size() > mostLearnFaces) {
            faces.resize(mostLearnFaces);
        }
        return faces;
    }
    return model.suggested.faces;
}

// The fewest lines for the state; shownLines() raises the number when the Learn text needs more.
int HomeView::lines(const HomeModel& model) {
    return model.courseDone || model.focus ? 2 : 1;
}

bool HomeView::chevronOnly() const {
    return m_model.courseDone && !m_model.focus;
}

PillarSheet* HomeView::sheet(Pillar pillar) const {
    switch (pillar) {
    case Pillar::learn:
        return m_learn;
    case Pillar::write:
        return m_write;
    case Pillar::transcribe:
        return m_transcribe;
    }
    return nullptr;
}

void HomeView::start() {
    if (onStart) {
        onStart();
    }
}

int HomeView::shownLines() const {
    return std::max(lines(m_model), m_learn->leastLines(chapterLine(m_model)));
}

void HomeView::refresh() {
    const QString line = chapterLine(m_model);
    // One count for all three sheets, so that their captions are equally high and their plates end
    // level.
    const int l = shownLines();
    m_learnTape->setModel(learnTape(learnFaces(m_model), m_learnTape->width()));
    if (chevronOnly()) {
        if (m_start) {
            // Cleared first, because setTrailing() deletes the button and m_start must not be left
            // pointing at it.
            m_start = nullptr;
            m_learn->setTrailing(new Chevron);
        } else if (!m_learn->trailing()) {
            m_learn->setTrailing(new Chevron);
        }
    } else {
        // An existing button is kept, so a refresh does not take the keyboard focus away from it.
        if (!m_start) {
            m_start = new InkButton(QStringLiteral("Start"));
            connect(m_start, &QPushButton::clicked, this, [this] { start(); });
            m_learn->setTrailing(m_start);
            // Made after the sheets: in the Tab order it goes back to its own sheet.
            setTabOrder(m_learn, m_start);
            setTabOrder(m_start, m_write);
        }
        // Set on each refresh, as the button's name contains the line and the line may have
        // changed.
        m_start->setAccessibleName(QStringLiteral("Start ") + line);
    }
    // Follows the trailing widget's swap, since setLine() aligns the one now in place. The line is
    // described on the sheet itself when there is no Start button to carry it in its name.
    m_learn->setLine(line, l, chevronOnly());
    m_write->setLine(QStringLiteral("Key a message"), l, true);
    m_transcribe->setLine(QStringLiteral("Turn Morse into text"), l, true);
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect inner = rect().marginsRemoved(panelInsets());
    // Whole pixels for each sheet: an inner width of 386 gives (386 - 24) / 3 = 120, and the 2
    // left over stay free on the right.
    const int width = std::max(0, (inner.width() - 2 * spacing) / 3);
    int x = inner.left();
    for (PillarSheet* sheet : {m_learn, m_write, m_transcribe}) {
        // The frame handed to the sheet is worked out from its visible rectangle, while x advances
        // by the visible width, so the gaps are measured between the sheets and not between their
        // shadows.
        sheet->setGeometry(GlassSheet::frameForSheet(QRect(x, inner.top(), width, inner.height())));
        x += width + spacing;
    }
}

} // namespace kestrune
