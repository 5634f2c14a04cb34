/*
 * Shows practice in one of two states: a chooser of three cards with a row of drill options, or
 * the run in progress. Each new model picks the state and refreshes the widgets of that state;
 * presses travel the other way through the callbacks in PracticeActions, and the screen changes
 * only when the next model comes back. The option controls share a flag that holds back their
 * signals while a model is written into them. The one thing the run view keeps for itself is the
 * typed answer, held in a draft under the item's number.
 */
#include "MorseApp/Learn/PracticeView.h"

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/SignalResolving.h"
#include "MorseWidgets/TabularDigits.h"
#include "MorseApp/Kit/TabularSpinBox.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/StepBar.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrune {

namespace {

// The combo box is filled in this order and DrillOptions::set addresses its rows by the same
// index, so row and array position have to stay in step. A content left out of this list could be
// neither chosen nor shown.
constexpr std::array contentsInOrder{DrillContent::single, DrillContent::letters,
                                     DrillContent::words, DrillContent::callsigns,
                                     DrillContent::sentences};

bool available(const PracticeModel& model, DrillContent content) {
    // A content missing from the map counts as unavailable, so an empty map disables every row.
    const auto found = model.available.find(content);
    return found != model.available.end() && found->second;
}

// The tag in the art's corner.
class TagBadge final : public QLabel {
public:
    TagBadge(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setFont(TypeScale::system(10, QFont::DemiBold));
        setContentsMargins(6, 2, 6, 2);
        // The badge lies over the art, so mouse events pass through it to what is underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter lives in a block of its own because QLabel::paintEvent opens another on
            // the same widget, and Qt allows only one active painter per device at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The pill stops 1 short of each side and 2 short of the bottom, which leaves room
            // inside the widget for the shadow drawn 1 lower.
            const QRectF pill = QRectF(rect()).adjusted(1, 0, -1, -2);
            Painting::paintShadow(painter, Painting::continuousRect(pill, pill.height() / 2),
                                  QColor::fromRgbF(0, 0, 0, 0.08f), 2, QPointF(0, 1));
            painter.fillPath(Painting::continuousRect(pill, pill.height() / 2),
                             QColor::fromRgbF(1, 1, 1, 0.92f));
        }
        QLabel::paintEvent(event);
    }
};

// The dial's face: a white disc with five ticks, a hand straight up and a hub.
class DialFace final : public QWidget {
public:
    DialFace(double size, QWidget* parent)
        : QWidget(parent)
        , m_size(size) {
        // Its size where there is room; smaller in a short card rather than cut.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        setMinimumSize(18, 20);
    }

    // The 2 added to the height is room for the shadow below the disc; paintEvent takes the same 2
    // off again before it fits the disc.
    QSize sizeHint() const override { return {int(std::ceil(m_size)), int(std::ceil(m_size)) + 2}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The face is drawn in its full-size coordinates and scaled to fit. For a size of 34 in a
        // widget 34 wide and 28 high, the side is min(34, 34, 26) = 26, the scale 26/34, and the
        // disc starts 4 from the left.
        const double side = std::min<double>({m_size, double(width()), double(height() - 2)});
        const double scale = side / m_size;
        painter.translate((width() - side) / 2, (height() - 2 - side) / 2);
        painter.scale(scale, scale);
        const QRectF disc(0, 0, m_size, m_size);
        QPainterPath circle;
        circle.addEllipse(disc);
        Painting::paintShadow(painter, circle, QColor::fromRgbF(0, 0, 0, 0.08f), 1.5,
                              QPointF(0, 1));
        painter.fillPath(circle, Qt::white);
        painter.translate(disc.center());
        // Five ticks, 72 degrees apart, the first at the top. For a size of 34 each is centred 12
        // from the middle and covers 10 to 14. The save and restore make each turn start from the
        // disc's centre and not from the previous tick.
        for (int k = 0; k < 5; ++k) {
            painter.save();
            painter.rotate(72.0 * k);
            painter.translate(0, -(m_size / 2 - 5));
            painter.fillPath(Painting::continuousRect(QRectF(-0.75, -2, 1.5, 4), 0.75),
                             QColor::fromRgbF(0, 0, 0, 0.28f));
            painter.restore();
        }
        // The hand ends 3 short of the ticks' centres: for a size of 34 it is 9 long, just inside
        // the tick that begins at 10.
        const double hand = m_size / 2 - 8;
        painter.fillPath(Painting::continuousRect(QRectF(-1, -hand, 2, hand), 1), Theme::ink());
        QPainterPath hub;
        hub.addEllipse(QPointF(0, 0), 2, 2);
        painter.fillPath(hub, Theme::ink());
    }

private:
    double m_size;
};

// The review clock: a short bar that fills over the review's length, and the time.
class ReviewClock final : public QWidget, public DrawsText {
public:
    explicit ReviewClock(QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void set(double elapsed, double limit) {
        const QString text = PracticeRunView::clockText(elapsed, limit);
        const double fill = PracticeRunView::clockFill(elapsed, limit);
        if (text == m_text && fill == m_fill) {
            return;
        }
        // The layout is asked for a new size only when the number of characters changes. This
        // relies on digits of equal width, so that a second passing changes the text but not the
        // space it needs.
        const bool wider = text.size() != m_text.size();
        m_text = text;
        m_fill = fill;
        setAccessibleName(text);
        if (wider) {
            updateGeometry();
        }
        update();
    }

    // The 8 is the gap after the bar and has to match the one in texts(), or the text would be
    // placed in less room than was asked for.
    QSize sizeHint() const override {
        const QFontMetrics metrics(TypeScale::caption());
        return {
            PracticeRunView::clockWidth + 8 +
                static_cast<int>(std::ceil(TabularDigits::width(m_text, TypeScale::caption()))) + 1,
            metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, (height() - 3) / 2.0, PracticeRunView::clockWidth, 3);
        painter.fillPath(Painting::continuousRect(track, 1.5), QColor::fromRgbF(0, 0, 0, 0.08f));
        // Besides an empty bar, this skips the start value of -1, which would give the bar a
        // negative width before the first set().
        if (m_fill > 0) {
            painter.fillPath(Painting::continuousRect(
                                 QRectF(track.topLeft(), QSizeF(track.width() * m_fill, 3)), 1.5),
                             Theme::accent());
        }
        painter.setPen(Theme::secondaryLabel());
        for (const DrawnText& text : texts()) {
            text.paint(painter);
        }
    }

public:
    // paintEvent draws exactly this list, so the reported text and the painted text cannot differ.
    std::vector<DrawnText> texts() const override {
        const double left = PracticeRunView::clockWidth + 8;
        return {TabularDigits::placed(m_text, TypeScale::caption(),
                                      QRectF(left, 0, width() - left, height()),
                                      Qt::AlignLeft | Qt::AlignVCenter)};
    }

private:
    QString m_text;
    // clockFill gives values from 0 to 1, so -1 matches none of them and the first set() is not
    // taken for a repeat.
    double m_fill = -1;
};

BleedingTape::Model tapeModel(std::vector<GlyphFace> faces, double unit, double minSlot,
                              std::optional<QFont> letterFont, double letterHeight,
                              bool printsLabels, double paperHeight) {
    // These are the fields both tapes on this screen have in common; the parameters are those in
    // which they differ. Designated initialisers have to follow the order in which Model declares
    // its members.
    return BleedingTape::Model{.faces = std::move(faces),
                               .unit = unit,
                               .minSlot = minSlot,
                               .gapUnits = 3,
                               .letterFont = std::move(letterFont),
                               .letterHeight = letterHeight,
                               .printsLabels = printsLabels,
                               .paperHeight = paperHeight,
                               .faint = {},
                               .letterColors = {},
                               .anchor = 0.5,
                               .inset = 0};
}

// Holds `widget` centred vertically in a widget of its own.
QWidget* middled(QWidget* widget, QMargins margins = {}) {
    // The box has no parent yet, so the caller must put it into a widget's layout, which then
    // takes ownership. `widget` becomes a child of the box when it is added to the column.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(margins);
    column->addStretch(1);
    column->addWidget(widget);
    column->addStretch(1);
    return box;
}

} // namespace

// PracticeSheet

PracticeSheet::PracticeSheet(const QString& title, bool primary, std::optional<QString> tag,
                             std::optional<QString> name, QWidget* art,
                             std::function<void()> action, QWidget* parent)
    : GlassSheet(14, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The card is announced by its title unless a fuller name is given, as with the listening
    // card, whose tag is a separate label.
    setAccessibleName(name.value_or(title));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* plate = new Plate(10, this);
    auto* plateGrid = new QGridLayout(plate);
    plateGrid->setContentsMargins(0, 0, 0, 0);
    plateGrid->addWidget(art, 0, 0);
    if (tag) {
        // The badge's layout goes into the same grid cell as the art, so the two overlap. The
        // badge is created after the art has joined the plate, which puts it on top; created
        // earlier, it would lie beneath.
        auto* badge = new TagBadge(*tag, plate);
        auto* corner = new QVBoxLayout;
        corner->setContentsMargins(6, 6, 0, 0);
        corner->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignTop);
        corner->addStretch(1);
        plateGrid->addLayout(corner, 0, 0);
    }
    auto* artBox = new QVBoxLayout;
    artBox->setContentsMargins(6, 6, 6, 0);
    artBox->addWidget(plate);
    column->addLayout(artBox, 1);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 7, 10, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(
        LearnDrawing::label(title, TypeScale::bodyEmphasis(), Theme::label(), this, 0.8), 1);
    if (primary) {
        m_start = new InkButton(QStringLiteral("Start"), this);
    } else {
        m_start = new QPushButton(QStringLiteral("Start"), this);
        m_start->setFont(TypeScale::caption());
        m_start->setAutoDefault(false);
        // The small control size: as wide as its label needs, not the style's wide default.
        m_start->setFixedWidth(m_start->fontMetrics().horizontalAdvance(m_start->text()) + 24);
    }
    // The three cards' buttons all read Start, so the title is added to tell them apart for a
    // screen reader.
    m_start->setAccessibleName(QStringLiteral("Start ") + title);
    connect(m_start, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    titleRow->addWidget(m_start);
    column->addLayout(titleRow);
    m_line = new QLabel(this);
    m_line->setFont(TypeScale::caption());
    m_line->setWordWrap(true);
    m_line->setContentsMargins(10, 2, 10, 0);
    // The cards' lines wrap to two lines in a narrow window; the art gives way, not the line.
    m_line->setMinimumHeight(2 * m_line->fontMetrics().lineSpacing() + 2);
    QPalette palette = m_line->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_line->setPalette(palette);
    column->addWidget(m_line);
    column->addSpacing(9);
    art->setMinimumSize(0, 0);
}

void PracticeSheet::set(const QString& line, bool enabled) {
    // This runs for every model that has no run, so the label is touched only when its text
    // differs, which saves needless layout work.
    if (m_line->text() != line) {
        m_line->setText(line);
    }
    m_start->setEnabled(enabled);
}

// DailyDial

DailyDial::DailyDial(int count, double size, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(new DialFace(size, this));
    m_text = new QLabel(this);
    m_text->setFont(TypeScale::system(TypeScale::caption().pixelSize(), QFont::Medium));
    m_text->setWordWrap(true);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_text->setPalette(palette);
    row->addWidget(m_text);
    row->addStretch(1);
    // The label is filled through setCount so that the text and the accessible name are set
    // together from the start.
    setCount(count);
}

void DailyDial::setCount(int count) {
    const QString text = Copy::Practice::toReview(count);
    if (m_text->text() != text) {
        m_text->setText(text);
        setAccessibleName(text);
    }
}

// DrillOptions

QString DrillOptions::contentName(DrillContent content) {
    switch (content) {
    case DrillContent::single:
        return QStringLiteral("Characters");
    case DrillContent::letters:
        return QStringLiteral("Groups of five");
    case DrillContent::words:
        return QStringLiteral("Words");
    case DrillContent::callsigns:
        return QStringLiteral("Callsigns");
    case DrillContent::sentences:
        return QStringLiteral("Sentences");
    }
    // A value without a case above gets an empty name.
    return {};
}

int DrillOptions::spacingMaximum(double wpm) {
    // The spacing speed stays below the character speed: 20 WPM allows up to 19. The floor of 6
    // keeps the range from 5 upwards from closing at low speeds; at 6 WPM the control still offers
    // 6, which spacingChanged brings down to 5.
    return std::max(int(std::lround(wpm)) - 1, 6);
}

MorseTiming DrillOptions::speedChanged(const MorseTiming& speed, int wpm) {
    // Only the character speed changes here; the spacing speed goes along as it was, even if it is
    // now the higher of the two. PracticePanel passes the result through AppSettings::playable
    // before storing it.
    MorseTiming timing = speed;
    timing.wpm = wpm;
    return timing;
}

MorseTiming DrillOptions::spacingChanged(const MorseTiming& speed, int effective) {
    MorseTiming timing = speed;
    // The result is held at least 1 below the character speed: at 20 WPM a choice of 18 stays 18,
    // while 25 becomes 19. It also gives a timing without a spacing speed one.
    timing.effectiveWPM = std::min(double(effective), speed.wpm - 1);
    return timing;
}

DrillOptions::DrillOptions(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(22 + 8);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* contentsLabel = new QLabel(QStringLiteral("Drills on"), this);
    contentsLabel->setFont(TypeScale::caption());
    m_contents = new QComboBox(this);
    m_contents->setFont(TypeScale::caption());
    m_contents->setAccessibleName(QStringLiteral("Drills on"));
    contentsLabel->setBuddy(m_contents);
    for (const DrillContent content : contentsInOrder) {
        // The content travels as the row's data, so the handler below reads it back from the row
        // and does not depend on the label's wording.
        m_contents->addItem(contentName(content), int(content));
    }
    auto* pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(contentsLabel);
    pair->addWidget(m_contents);
    row->addLayout(pair);
    row->addStretch(1);
    m_earOnly = new QCheckBox(QStringLiteral("Ear only"), this);
    m_earOnly->setFont(TypeScale::caption());
    row->addWidget(m_earOnly);
    m_speed = new TabularSpinBox(this);
    m_speed->setRange(5, 40);
    m_speed->setSuffix(QStringLiteral(" WPM"));
    m_speed->setFont(TypeScale::caption());
    m_speed->setAccessibleName(QStringLiteral("Speed"));
    row->addWidget(m_speed);
    m_spacing = new TabularSpinBox(this);
    m_spacing->setPrefix(QStringLiteral("spaced at "));
    m_spacing->setFont(TypeScale::caption());
    m_spacing->setAccessibleName(QStringLiteral("Farnsworth spacing"));
    row->addWidget(m_spacing);
    // Steppers, not fields: the window's typing goes to the first editable field it finds.
    for (QSpinBox* stepper : {m_speed, m_spacing}) {
        if (auto* text = stepper->findChild<QLineEdit*>()) {
            text->setReadOnly(true);
        }
    }

    // QComboBox::activated comes from the user's choice alone, but toggled and valueChanged below
    // also fire when set() writes a value. Without m_updating each model would be sent back as if
    // the user had changed it.
    connect(m_contents, &QComboBox::activated, this, [this](int index) {
        if (!m_updating && m_onContent) {
            m_onContent(DrillContent(m_contents->itemData(index).toInt()));
        }
    });
    connect(m_earOnly, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating && m_onEarOnly) {
            m_onEarOnly(on);
        }
    });
    connect(m_speed, &QSpinBox::valueChanged, this, [this](int wpm) {
        if (!m_updating && m_onSpeed) {
            // The new timing is built on m_timing, the speed in the latest model. The handler
            // leaves m_timing alone; it changes when the next model arrives through set().
            m_onSpeed(speedChanged(m_timing, wpm));
        }
    });
    connect(m_spacing, &QSpinBox::valueChanged, this, [this](int effective) {
        if (!m_updating && m_onSpeed) {
            m_onSpeed(spacingChanged(m_timing, effective));
        }
    });
}

void DrillOptions::setActions(std::function<void(DrillContent)> onContent,
                              std::function<void(bool)> onEarOnly,
                              std::function<void(const MorseTiming&)> onSpeed) {
    m_onContent = std::move(onContent);
    m_onEarOnly = std::move(onEarOnly);
    m_onSpeed = std::move(onSpeed);
}

void DrillOptions::set(const PracticeModel& model) {
    // The flag has to stay up until the last control is written. An early return added in between
    // would leave the controls unable to report anything.
    m_updating = true;
    m_timing = model.speed;
    // QComboBox has no call for disabling a single row, but the QStandardItemModel it uses by
    // default does. With another kind of model the cast gives null and the rows stay as they are.
    auto* items = qobject_cast<QStandardItemModel*>(m_contents->model());
    for (int k = 0; k < int(contentsInOrder.size()); ++k) {
        if (items != nullptr) {
            items->item(k)->setEnabled(available(model, contentsInOrder[std::size_t(k)]));
        }
        // The index is written only when it differs, so a model that repeats the same content
        // leaves the box untouched.
        if (contentsInOrder[std::size_t(k)] == model.content && m_contents->currentIndex() != k) {
            m_contents->setCurrentIndex(k);
        }
    }
    const QString tip = available(model, DrillContent::callsigns)
                            ? QString()
                            : QStringLiteral("Callsigns open with the figures in chapter 13.");
    if (m_contents->toolTip() != tip) {
        m_contents->setToolTip(tip);
    }
    if (m_earOnly->isChecked() != model.earOnly) {
        m_earOnly->setChecked(model.earOnly);
    }
    // The control shows whole numbers, so 17.6 appears as 18, and a speed outside 5 to 40 appears
    // as the nearest end. Neither is sent back, because m_updating is set.
    const int wpm = int(std::lround(model.speed.wpm));
    if (m_speed->value() != wpm) {
        m_speed->setValue(wpm);
    }
    m_spacing->setVisible(model.speed.effectiveWPM.has_value());
    if (model.speed.effectiveWPM) {
        // The range has to come before the value, since a spin box clamps to its current range.
        // Going from 15 to 25 WPM with a spacing of 20, the old maximum of 14 would cut the 20
        // down; the new one of 24 lets it through. If setRange itself moves the value, m_updating
        // keeps that quiet too.
        m_spacing->setRange(5, spacingMaximum(model.speed.wpm));
        const int effective = int(std::lround(*model.speed.effectiveWPM));
        if (m_spacing->value() != effective) {
            m_spacing->setValue(effective);
        }
    }
    m_updating = false;
}

// ChapterOpened

ChapterOpened::ChapterOpened(QWidget* parent)
    : GlassSheet(14, parent) {
    // 452 by 112 is the visible sheet; the shadow margins are added because the widget extends
    // beyond it on each side.
    setMaximumWidth(452 + shadowMargins.left() + shadowMargins.right());
    setFixedHeight(112 + shadowMargins.top() + shadowMargins.bottom());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 0, 6);
    row->setSpacing(0);
    auto* plate = new Plate(10, this);
    plate->setFixedWidth(200 - 12);
    auto* plateBox = new QVBoxLayout(plate);
    plateBox->setContentsMargins(0, 0, 0, 0);
    // The tape starts with no faces; setChapter supplies them once a run has opened a chapter.
    m_tape =
        new BleedingTape(tapeModel({}, 4.5, 30, TypeScale::illustration(), 40, false, 22), plate);
    m_tape->setAccessibleName({});
    plateBox->addWidget(middled(m_tape));
    row->addWidget(plate);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(22, 0, 22, 0);
    column->setSpacing(6);
    column->addStretch(1);
    class Lock final : public QWidget {
    public:
        Lock() { setFixedSize(15, 17); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            LearnDrawing::lockOpen(painter, QRectF(rect()), Theme::accent());
        }
    };
    // The lock has no parent at this point. It gets one when the column joins the row, whose
    // layout already belongs to the sheet.
    column->addWidget(new Lock);
    m_text = LearnDrawing::label({}, TypeScale::guidance(), Theme::ink(), this, 0.8);
    column->addWidget(m_text);
    column->addStretch(1);
    row->addLayout(column, 1);
}

std::vector<GlyphFace> ChapterOpened::chapterFaces(int chapter) {
    // An unknown chapter number leaves this empty, and the tape then has nothing to show.
    std::vector<GlyphFace> faces;
    for (const Chapter& candidate : Course::standard().chapters) {
        if (candidate.number == chapter) {
            for (const MorseGlyph& glyph : candidate.newGlyphs) {
                // A glyph without an entry in the Morse table still gets its label, with an empty
                // code.
                faces.push_back(
                    GlyphFace{Course::label(glyph), MorseTable::code(glyph).value_or(MorseCode{})});
            }
            break;
        }
    }
    return faces;
}

void ChapterOpened::setChapter(int chapter) {
    // The tape's current model is copied and only its faces are replaced, which keeps the unit,
    // font and sizes given in the constructor.
    BleedingTape::Model model = m_tape->model();
    model.faces = chapterFaces(chapter);
    m_tape->setModel(model);
    LearnDrawing::setText(m_text, QStringLiteral("Chapter %1 is open.").arg(chapter));
}

// PracticeRunView

QString PracticeRunView::clockText(double elapsed, double limit) {
    return Copy::Practice::clock(elapsed) + QStringLiteral(" of ") + Copy::Practice::clock(limit);
}

double PracticeRunView::clockFill(double elapsed, double limit) {
    // With a limit of 300, 75 seconds give 0.25 and 310 are clamped to 1. A limit of 1 or less is
    // not divided by, which rules out a division by zero; the elapsed seconds then serve as the
    // share.
    const double share = limit > 1 ? elapsed / limit : elapsed;
    return std::clamp(share, 0.0, 1.0);
}

PracticeRunView::PracticeRunView(Clock clock, bool reduceMotion, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(panelInsets());
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(28);
    auto* headerGrid = new QGridLayout(header);
    headerGrid->setContentsMargins(0, 0, 0, 0);
    auto* headerRow = new QHBoxLayout;
    m_title = LearnDrawing::label({}, TypeScale::bodyEmphasis(), Theme::label(), header);
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    m_end = new QuietButton(QStringLiteral("End"), header);
    connect(m_end, &QPushButton::clicked, this, [this] {
        if (m_actions.onEnd) {
            m_actions.onEnd();
        }
    });
    headerRow->addWidget(m_end);
    headerGrid->addLayout(headerRow, 0, 0);
    m_clock = new ReviewClock(header);
    // The clock shares the grid cell of the title row, so it is centred on the whole header
    // however wide the title is and whether or not End is visible.
    headerGrid->addWidget(m_clock, 0, 0, Qt::AlignCenter);
    column->addWidget(header);

    m_area = new ContentArea(this);
    m_content = m_area->content();
    column->addWidget(m_area, 1);
    m_bar = new StepBar(std::move(clock), reduceMotion, this);
    column->addWidget(m_bar);

    // This page sits in the same column as the content area and the step bar. set() shows either
    // the page or those two, so the hidden part takes up no space.
    m_openedPage = new QWidget(this);
    auto* openedColumn = new QVBoxLayout(m_openedPage);
    openedColumn->setContentsMargins(0, 0, 0, 0);
    openedColumn->addStretch(1);
    m_opened = new ChapterOpened(m_openedPage);
    openedColumn->addWidget(m_opened, 0, Qt::AlignHCenter);
    openedColumn->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), m_openedPage);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Done is sent as the lesson's onNext and not as onEnd, so the receiver of onNext has to
        // cope with a run that has opened a chapter.
        if (m_actions.lesson.onNext) {
            m_actions.lesson.onNext();
        }
    });
    bottom->addWidget(m_done);
    m_startChapter = new InkButton(QStringLiteral("Start Chapter"), m_openedPage);
    connect(m_startChapter, &QPushButton::clicked, this, [this] {
        // The chapter is read at the moment of the press from the same run that set the button's
        // label. Without an opened chapter the press does nothing.
        if (m_run && m_run->opened && m_actions.onStartChapter) {
            m_actions.onStartChapter(*m_run->opened);
        }
    });
    bottom->addWidget(m_startChapter);
    auto* bottomBox = new QWidget(m_openedPage);
    bottomBox->setFixedHeight(36);
    bottomBox->setLayout(bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    openedColumn->addWidget(bottomBox);
    column->addWidget(m_openedPage, 1);
    m_openedPage->hide();

    // Qt treats the main Return key and the keypad's Enter as two keys, so each needs its own
    // shortcut.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Hidden with the run, so only the run on screen answers the key.
        new QShortcut(QKeySequence(key), this, this, &PracticeRunView::pressDefault,
                      Qt::WindowShortcut);
    }
}

void PracticeRunView::setActions(const PracticeActions& actions) {
    m_actions = actions;
    // One binding serves both the content and the bar, so they read and write the same draft. It
    // looks up the run at the time of each call: before the first run, reading gives an empty
    // string and writing is ignored.
    TypedBinding typed{[this] {
                           return m_run ? m_draft.read(draftItem(),
                                                       AnswerDraft::answerOf(m_run->content))
                                        : QString();
                       },
                       [this](const QString& text) {
                           if (m_run) {
                               m_draft.write(draftItem(), AnswerDraft::answerOf(m_run->content),
                                             text, m_actions.lesson.onTyped);
                           }
                       }};
    m_content->setActions(actions.lesson, typed);
    m_bar->setActions(actions.lesson, typed);
}

AnswerDraft::Item PracticeRunView::draftItem() const {
    // The item number tells one question's draft from the next, so two questions with the same
    // content are distinct here only if their numbers differ. Without a run the number is 0.
    return {std::nullopt, m_run ? m_run->item : 0};
}

void PracticeRunView::set(const PracticeRun& run) {
    // The run is stored first because the typed binding and the start button read m_run; content
    // refreshed before this would be matched with the previous item's draft.
    m_run = run;
    LearnDrawing::setText(m_title, run.title);
    m_end->setVisible(!run.finished && !run.opened);
    m_clock->setVisible(run.limit.has_value());
    if (run.limit) {
        // ReviewClock is local to this source file, hence the cast. It is valid because the
        // constructor creates no other type for m_clock.
        static_cast<ReviewClock*>(m_clock)->set(run.elapsed, *run.limit);
    }
    const bool opened = run.opened.has_value();
    m_openedPage->setVisible(opened);
    m_area->setVisible(!opened);
    m_bar->setVisible(!opened);
    if (opened) {
        // The answer field is only hidden, not destroyed, so it is retired explicitly.
        // PracticeView::set does the same when it goes back to the chooser.
        m_content->answer()->retire();
        m_opened->setChapter(*run.opened);
        const QString start = QStringLiteral("Start Chapter %1").arg(*run.opened);
        if (m_startChapter->text() != start) {
            m_startChapter->setText(start);
            m_startChapter->updateGeometry();
        }
        // The content and the bar are hidden now and keep their last item; the next run without an
        // opened chapter overwrites them.
        return;
    }
    m_content->set(run.content, 0, run.item);
    m_area->fit();
    // The finishing text speaks of the daily review alone. A run that opened a chapter does not
    // get here, as it returned above.
    m_bar->set({run.content, 0, 0,
                run.finished
                    ? std::optional<QString>(QStringLiteral("Daily review done. See you tomorrow."))
                    : std::nullopt,
                run.hint, run.advance, run.item});
}

void PracticeRunView::pressDefault() {
    if (m_run && m_run->opened) {
        // animateClick shows the button going down and then emits clicked, so the key takes the
        // same path as the mouse.
        m_startChapter->animateClick();
        return;
    }
    m_bar->pressDefault();
}

// PracticeView

bool PracticeView::canPractise(const PracticeModel& model) {
    // Either condition is enough: with a daily count of 0 but letters available, practice is still
    // open. With neither, the cards are disabled and the daily card says to start chapter 1.
    return model.dailyCount != 0 || available(model, DrillContent::letters);
}

PracticeView::PracticeView(Clock clock, bool reduceMotion, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_chooser = new QWidget(this);
    // The sheets' widgets are larger than the sheets by their shadows, which a box layout
    // cannot let overlap: the chooser places them itself.
    m_chooser->installEventFilter(this);
    m_dial = new DailyDial(0, 34);
    // The cards' callbacks look into m_actions when pressed, so the cards can be built before
    // setActions is called; until then a press does nothing.
    m_daily = new PracticeSheet(
        QStringLiteral("Daily review"), true, std::nullopt, std::nullopt, middled(m_dial),
        [this] {
            if (m_actions.onDaily) {
                m_actions.onDaily();
            }
        },
        m_chooser);
    auto* sendingTape = new BleedingTape(
        tapeModel(LearnDrawing::faces(QStringLiteral("TEN")), 4.6, 0, std::nullopt, 34, true, 30));
    m_sending = new PracticeSheet(
        QStringLiteral("Sending drill"), false, std::nullopt, std::nullopt, middled(sendingTape),
        [this] {
            if (m_actions.onDrill) {
                m_actions.onDrill(DrillMode::sending);
            }
        },
        m_chooser);
    QColor bars = Theme::accent();
    bars.setAlphaF(0.3f);
    auto* signal = new SignalResolving(
        SignalResolving::Model{.faces = LearnDrawing::faces(QStringLiteral("KM")),
                               .barWidth = 2,
                               .barGap = 2,
                               .barsHeight = 30,
                               .letterSize = 28,
                               .gap = 12,
                               .showsLetters = false,
                               .letterColor = Theme::ink(),
                               .barColor = bars});
    auto* signalBox = new QWidget;
    auto* signalLayout = new QVBoxLayout(signalBox);
    // The margin of 24 above against 6 below sets the signal low in the plate, clear of the tag in
    // the top corner.
    signalLayout->setContentsMargins(14, 24, 14, 6);
    signalLayout->addWidget(signal);
    m_listening = new PracticeSheet(
        QStringLiteral("Listening drill"), false, QStringLiteral("Advanced"),
        QStringLiteral("Advanced: Listening"), signalBox,
        [this] {
            if (m_actions.onDrill) {
                m_actions.onDrill(DrillMode::listening);
            }
        },
        m_chooser);
    // Both drill cards start out disabled and are enabled by the first model that allows practice.
    m_sending->set(QStringLiteral("You key; the machine reads it back."), false);
    m_listening->set(QStringLiteral("The machine sends; you type what you hear."), false);
    m_options = new DrillOptions(m_chooser);
    stack->addWidget(m_chooser);
    m_run = new PracticeRunView(std::move(clock), reduceMotion, this);
    m_run->hide();
    stack->addWidget(m_run);
}

bool PracticeView::eventFilter(QObject* watched, QEvent* event) {
    // Show is watched as well as Resize because the chooser is hidden during a run and has to be
    // laid out when it returns, even if its size is unchanged.
    if (watched == m_chooser &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        layoutChooser();
    }
    // The event is only observed; the base class lets it go on to the chooser.
    return QWidget::eventFilter(watched, event);
}

void PracticeView::layoutChooser() {
    const QMargins insets = panelInsets();
    constexpr int gap = 10;
    const int width = m_chooser->width() - insets.left() - insets.right();
    const int optionsHeight = m_options->sizeHint().height();
    // Placement goes from the bottom up: the options keep their natural height and the cards get
    // whatever is left above them, down to nothing.
    const int optionsTop = m_chooser->height() - insets.bottom() - optionsHeight;
    m_options->setGeometry(insets.left(), optionsTop, std::max(width, 0), optionsHeight);
    const double card = std::max(0.0, (width - 2.0 * gap) / 3);
    const int bottom = optionsTop - gap;
    int k = 0;
    for (PracticeSheet* sheet : {m_daily, m_sending, m_listening}) {
        // Both edges are rounded, not the card's width, so errors do not add up. At a width of 601
        // a card is 193.67 wide; the edges fall at 0 to 194, 204 to 397 and 407 to 601, which
        // keeps both gaps at 10 and ends flush with the right side.
        const int left = insets.left() + int(std::lround(k * (card + gap)));
        const int right = insets.left() + int(std::lround(k * (card + gap) + card));
        const QRect face(left, insets.top(), right - left, std::max(0, bottom - insets.top()));
        sheet->setGeometry(GlassSheet::frameForSheet(face));
        ++k;
    }
    // The cards' frames include their shadows and can reach into the options row, so the row is
    // raised to keep its controls on top and clickable.
    m_options->raise();
}

void PracticeView::setActions(PracticeActions actions) {
    // The parameter is empty after the move, so the options and the run view are given their
    // callbacks from the member.
    m_actions = std::move(actions);
    m_options->setActions(m_actions.onContent, m_actions.onEarOnly, m_actions.onSpeed);
    m_run->setActions(m_actions);
}

void PracticeView::set(const PracticeModel& model) {
    if (model.running) {
        // The run view is filled before it is shown, so it does not appear with an earlier run's
        // content. The chooser is left as it was and brought up to date once a model without a run
        // arrives.
        m_run->set(*model.running);
        m_chooser->hide();
        m_run->show();
        return;
    }
    m_run->content()->answer()->retire();
    m_run->hide();
    m_chooser->show();
    // One answer governs the three cards and the options row, so they are enabled and disabled
    // together.
    const bool something = canPractise(model);
    m_daily->set(something ? QStringLiteral("Five minutes on what needs it most.")
                           : QStringLiteral("Start chapter 1 first."),
                 something);
    m_sending->set(QStringLiteral("You key; the machine reads it back."), something);
    m_listening->set(QStringLiteral("The machine sends; you type what you hear."), something);
    m_dial->setCount(model.dailyCount);
    m_options->set(model);
    m_options->setEnabled(something);
}

} // namespace kestrune
