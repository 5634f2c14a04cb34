/*
 * Draws the cards of a lesson or drill: a shared specimen card with a glyph side and an art side,
 * filled for meeting, answering and sending, plus a summary and a closing text.
 * LessonContentView::set() picks the card from the content's variant and hides the others. Clicks
 * and typing go back through the stored LessonActions and the typed binding, so these must be set
 * for input to have an effect. The answer field is offered only while a question is open.
 * ContentArea holds the view in a sibling frame and sizes it again when the card's needs change.
 */
#include "MorseApp/Learn/LessonCards.h"

#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/CodeText.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/SignalResolving.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/GradeStrip.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/SummaryContent.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

constexpr qreal codeTracking = 6.4;
constexpr qreal targetTracking = 2.4;

// Takes the font by value, so the caller's font keeps its own spacing. The tracking is in pixels,
// not a percentage of the letter width.
QFont tracked(QFont font, qreal tracking) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Makes a bare box without margins and hands its layout out through `layout`. It centres nothing
// by itself: callers put a stretch before and after their items. With a null parent the widget
// must be given to a parent or a layout later.
QWidget* centred(QWidget* parent, QBoxLayout*& layout, int spacing,
                 QBoxLayout::Direction direction = QBoxLayout::TopToBottom) {
    auto* widget = new QWidget(parent);
    layout = new QBoxLayout(direction, widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// The speaker in the tape's corner while the character plays.
class SpeakerBadge final : public QWidget {
public:
    explicit SpeakerBadge(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An 11 pixel drawing with 10 of empty room on each side makes 31; paintEvent() starts at
        // (10, 10) to match, so change the numbers together.
        setFixedSize(11 + 20, 11 + 20);
        setAccessibleName(QStringLiteral("Playing"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        LearnDrawing::speaker(painter, QRectF(10, 10, 11, 11), Theme::secondaryLabel());
    }
};

// The short mark under an empty answer field.
class FieldMark final : public QWidget {
public:
    explicit FieldMark(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(44, 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Painting::continuousRect(QRectF(0, 0, 44, 1.5), 0.75),
                         QColor::fromRgbF(0, 0, 0, 0.16f));
    }
};

} // namespace

// The grade strips of what was keyed, side by side and centred; where the art side is too
// narrow for them all on one row they go on as many centred rows as they need, each strip at
// the size its pills, labels and line take.
class StripRows final : public QWidget {
public:
    static constexpr int spacing = 20;
    static constexpr int rowSpacing = 6;

    using QWidget::QWidget;

    // One strip for each grade, those already shown updated in place; a single grade is drawn
    // large.
    void setGrades(const std::vector<GradeStripModel>& grades) {
        // Strips are matched to grades by position: surplus ones go from the end, the rest are
        // updated. Going from three grades to two deletes the third widget and keeps the first
        // two.
        while (m_strips.size() > grades.size()) {
            delete m_strips.back();
            m_strips.pop_back();
        }
        const bool single = grades.size() == 1;
        // The size depends on the count, so strips already shown get the new unit and height too:
        // a second grade shrinks the first from 17 and 14 to 7 and 8.
        const double unit = single ? 17 : 7;
        const double height = single ? 14 : 8;
        for (std::size_t k = 0; k < grades.size(); ++k) {
            if (k == m_strips.size()) {
                auto* strip = new GradeStrip(grades[k], unit, height, this);
                // A child made after its parent is on screen stays hidden until it is shown.
                strip->show();
                m_strips.push_back(strip);
            } else {
                m_strips[k]->set(grades[k], unit, height);
            }
        }
        // updateGeometry() only tells the parent layout that the hints changed; arrange() places
        // the strips at once, for the case where this widget keeps its size and no resize comes.
        updateGeometry();
        arrange();
    }

    const std::vector<GradeStrip*>& strips() const { return m_strips; }

    QSize sizeHint() const override { return measure(QWIDGETSIZE_MAX, nullptr); }
    // The least width is that of the widest strip, and the height is what the rows take at that
    // width. Strips 60, 40 and 50 wide give a width of 60 and three rows.
    QSize minimumSizeHint() const override {
        int widest = 0;
        for (const QWidget* strip : m_strips) {
            widest = std::max(widest, strip->sizeHint().width());
        }
        return {widest, measure(widest, nullptr).height()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return measure(width, nullptr).height(); }

protected:
    bool event(QEvent* event) override {
        // The strips are placed by hand and not by a QLayout, so a change in a strip's size hint
        // arrives as a LayoutRequest and must be handled here.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    // The rows' size in `width`, and with `places` each strip's rectangle, rows centred.
    QSize measure(int width, std::vector<QRect>* places) const {
        // Fills rows greedily from the left. Three strips 60 wide in a width of 150: two take 60 +
        // 20 + 60 = 140, the third would need 220 and opens a second row. A strip wider than
        // `width` still gets a row to itself, so none is left out.
        std::vector<std::pair<std::size_t, std::size_t>> rows; // first, past the last
        std::vector<int> rowWidths;
        int rowWidth = 0;
        for (std::size_t k = 0; k < m_strips.size(); ++k) {
            const int strip = m_strips[k]->sizeHint().width();
            if (rows.empty() || rowWidth + spacing + strip > width) {
                rows.emplace_back(k, k);
                rowWidths.push_back(0);
                // Starts below zero so that the spacing added for the first strip cancels out: -20
                // + 20 + 60 = 60.
                rowWidth = -spacing;
            }
            rowWidth += spacing + strip;
            rows.back().second = k + 1;
            rowWidths.back() = rowWidth;
        }
        int widest = 0;
        int y = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int tallest = 0;
            // Centres against the real width at most, since sizeHint() passes a huge one. In 150,
            // rows of 140 and 60 start at 5 and 45; a row that is too wide is held at 0 further
            // down.
            int x = (std::min(width, this->width()) - rowWidths[r]) / 2;
            for (std::size_t k = rows[r].first; k < rows[r].second; ++k) {
                const QSize size = m_strips[k]->sizeHint();
                tallest = std::max(tallest, size.height());
                if (places) {
                    places->emplace_back(QPoint(std::max(0, x), y), size);
                }
                x += size.width() + spacing;
            }
            widest = std::max(widest, rowWidths[r]);
            // The gap goes between rows only, so the last one adds none, and having no strips
            // measures 0 by 0.
            y += tallest + (r + 1 < rows.size() ? rowSpacing : 0);
        }
        return {widest, y};
    }

    void arrange() {
        std::vector<QRect> places;
        const QSize block = measure(width(), &places);
        // The rows together are centred up and down.
        const int top = std::max(0, (height() - block.height()) / 2);
        for (std::size_t k = 0; k < m_strips.size() && k < places.size(); ++k) {
            m_strips[k]->setGeometry(places[k].translated(0, top));
        }
    }

    // The rows' own children: only setGrades() makes and deletes them.
    std::vector<GradeStrip*> m_strips;
};

// SpecimenCard

SpecimenCard::SpecimenCard(int height, int glyphWidth, QWidget* glyph, QWidget* art,
                           QWidget* parent)
    : GlassSheet(14, parent)
    , m_glyph(glyph)
    , m_plate(new Plate(10, this)) {
    // The glyph side has a fixed width and the plate takes the rest through its stretch of 1. Both
    // passed widgets end up inside the card, so callers can make them without a parent.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    glyph->setParent(this);
    row->addWidget(glyph);
    auto* plateBox = new QVBoxLayout;
    plateBox->setContentsMargins(plateInset, plateInset, plateInset, plateInset);
    plateBox->addWidget(m_plate);
    row->addLayout(plateBox, 1);
    auto* artLayout = new QVBoxLayout(m_plate);
    artLayout->setContentsMargins(0, 0, 0, 0);
    artLayout->addWidget(art);
    // Sizes given to the card are those of the visible sheet; the shadow's margins come on top,
    // here as in setHeight() and in the minimum width.
    setMaximumWidth(maximumWidth + shadowMargins.left() + shadowMargins.right());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setGlyphWidth(glyphWidth);
    setHeight(height);
}

QSize SpecimenCard::sizeHint() const {
    return {maximumWidth + shadowMargins.left() + shadowMargins.right(), height()};
}

void SpecimenCard::setHeight(int height) {
    setFixedHeight(height + shadowMargins.top() + shadowMargins.bottom());
}

void SpecimenCard::setGlyphWidth(int width) {
    m_glyph->setFixedWidth(width);
    // The art side keeps some room; the card never asks for more than its maximum.
    setMinimumWidth(width + 60 + shadowMargins.left() + shadowMargins.right());
}

// MeetContent

MeetContent::MeetContent(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0); // the sheet's top shadow margin (10) stands for the gap of 9
    m_line = LearnDrawing::label({}, TypeScale::body(), Theme::secondaryLabel(), this, 0.8);
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setFixedHeight(QFontMetrics(TypeScale::body()).height());
    column->addWidget(m_line);

    QBoxLayout* glyphColumn = nullptr;
    QWidget* glyph = centred(nullptr, glyphColumn, 0);
    // This stretch and the one at the end share the spare height, so the texts stay centred when
    // the name is hidden.
    glyphColumn->addStretch(1);
    m_label = LearnDrawing::label({}, TypeScale::meet(), Theme::ink(), glyph, 0.6);
    m_label->setAlignment(Qt::AlignCenter);
    glyphColumn->addWidget(m_label);
    m_code = new CodeText({}, TypeScale::code(), codeTracking, glyph);
    glyphColumn->addWidget(m_code, 0, Qt::AlignHCenter);
    m_beats = LearnDrawing::label({}, TypeScale::caption(), Theme::secondaryLabel(), glyph, 0.8);
    m_beats->setAlignment(Qt::AlignCenter);
    glyphColumn->addWidget(m_beats);
    m_name = LearnDrawing::label({}, TypeScale::caption(), Theme::secondaryLabel(), glyph);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setContentsMargins(0, 2, 0, 0);
    glyphColumn->addWidget(m_name);
    glyphColumn->addStretch(1);

    m_tape = new BleedingTape(BleedingTape::Model{.faces = {},
                                                  .unit = 11,
                                                  .minSlot = 0,
                                                  .gapUnits = 3,
                                                  .letterFont = std::nullopt,
                                                  .letterHeight = 34,
                                                  .printsLabels = true,
                                                  .paperHeight = 40,
                                                  .faint = {},
                                                  .letterColors = {},
                                                  .anchor = 0.5,
                                                  .inset = 0});
    auto* art = new QWidget;
    auto* artGrid = new QGridLayout(art);
    artGrid->setContentsMargins(0, 0, 0, 0);
    // The tape and the badge share one grid cell, and the badge is made after the tape has joined
    // `art`, so it is drawn over the tape.
    artGrid->addWidget(m_tape, 0, 0, Qt::AlignVCenter);
    m_playing = new SpeakerBadge(art);
    artGrid->addWidget(m_playing, 0, 0, Qt::AlignTop | Qt::AlignRight);
    m_card = new SpecimenCard(124, 132, glyph, art, this);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
}

// Returns early for an equal card, so a republished model touches neither the tape nor the texts.
// An absent line or name is hidden with its old text left in place, so go by visibility and not by
// the text to tell whether it is there.
void MeetContent::set(const MeetCard& card) {
    if (m_shown == card) {
        return;
    }
    m_shown = card;
    m_line->setVisible(card.line.has_value());
    if (card.line) {
        LearnDrawing::setText(m_line, *card.line);
    }
    m_card->setHeight(card.line ? 112 : 124);
    LearnDrawing::setFont(m_label, card.name ? TypeScale::system(prosignSize, QFont::DemiBold)
                                             : TypeScale::meet());
    LearnDrawing::setText(m_label, card.face.label);
    m_code->setCode(card.face.code);
    LearnDrawing::setText(m_beats, Copy::Lesson::beats(card.face.code));
    m_name->setVisible(card.name.has_value());
    if (card.name) {
        LearnDrawing::setText(m_name, *card.name);
    }
    BleedingTape::Model tape = m_tape->model();
    tape.faces = {card.face};
    m_tape->setModel(tape);
    m_playing->setVisible(card.playing);
    m_card->glyphSide()->setAccessibleName(
        QStringList{card.face.label, MorseString::spoken(card.face.code)}.join(u' '));
}

// AnswerContent

AnswerContent::AnswerContent(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0); // the sheet's top shadow margin (10) stands for the gap of 9
    m_header = LearnDrawing::label({}, TypeScale::body(), Theme::secondaryLabel(), this, 0.8);
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFixedHeight(QFontMetrics(TypeScale::body()).height());
    column->addWidget(m_header);

    auto* glyph = new QWidget;
    // Three pages for one place: the question, the right answer and the wrong one. set() chooses
    // by the verdict, and the stacked layout shows one at a time.
    m_states = new QStackedLayout(glyph);
    m_states->setContentsMargins(12, 0, 12, 0);

    QBoxLayout* ask = nullptr;
    m_askPage = centred(glyph, ask, 8);
    ask->addStretch(1);
    m_field = new QLineEdit(m_askPage);
    m_field->setFrame(false);
    m_field->setFont(tracked(TypeScale::target(), targetTracking));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Text, Theme::ink());
    m_field->setPalette(clear);
    ask->addWidget(m_field);
    m_mark = new FieldMark(m_askPage);
    ask->addWidget(m_mark, 0, Qt::AlignHCenter);
    m_prosignRow = new QWidget(m_askPage);
    auto* signs = new QHBoxLayout(m_prosignRow);
    signs->setContentsMargins(0, 0, 0, 0);
    signs->setSpacing(6);
    // Two stretches with nothing between them yet: set() inserts the sign buttons from position 1
    // on, which keeps the row centred.
    signs->addStretch(1);
    signs->addStretch(1);
    ask->addWidget(m_prosignRow);
    ask->addStretch(1);
    m_states->addWidget(m_askPage);
    // textEdited comes from the learner's own edits and not from setText(), so syncField() can
    // write the field without sending the text back through the binding.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_typed.set) {
            m_typed.set(text);
        }
        m_mark->setVisible(text.isEmpty());
    });
    m_field->installEventFilter(this);
    // Offered only by an unanswered card once shown (see retire()).
    m_field->hide();
    m_field->setEnabled(false);

    QBoxLayout* right = nullptr;
    m_rightPage = centred(glyph, right, 2);
    right->addStretch(1);
    QBoxLayout* rightRow = nullptr;
    QWidget* rightLine = centred(m_rightPage, rightRow, 10, QBoxLayout::LeftToRight);
    rightRow->addStretch(1);
    m_right = LearnDrawing::label({}, tracked(TypeScale::target(), targetTracking), Theme::ink(),
                                  rightLine, 0.6);
    // No stretch of its own: a stretched item is laid out from its least width (none for a label
    // that shrinks), so the word would take a third of the row however short it is.
    rightRow->addWidget(m_right);
    rightRow->addWidget(new AccentCheck(AccentCheck::Model{.size = 20}, rightLine));
    rightRow->addStretch(1);
    right->addWidget(rightLine);
    m_rightCode =
        LearnDrawing::label({}, TypeScale::code(), Theme::secondaryLabel(), m_rightPage, 0.7);
    m_rightCode->setAlignment(Qt::AlignCenter);
    right->addWidget(m_rightCode);
    right->addStretch(1);
    m_states->addWidget(m_rightPage);

    QBoxLayout* wrong = nullptr;
    m_wrongPage = centred(glyph, wrong, 0);
    wrong->addStretch(1);
    m_struck = LearnDrawing::label({}, TypeScale::system(struckSize, QFont::DemiBold),
                                   Theme::secondaryLabel(), m_wrongPage, 0.6);
    QFont struckFont = TypeScale::system(struckSize, QFont::DemiBold);
    struckFont.setStrikeOut(true);
    LearnDrawing::setFont(m_struck, struckFont);
    m_struck->setAlignment(Qt::AlignCenter);
    wrong->addWidget(m_struck);
    m_expected = LearnDrawing::label({}, tracked(TypeScale::target(), targetTracking), Theme::ink(),
                                     m_wrongPage, 0.5);
    m_expected->setAlignment(Qt::AlignCenter);
    wrong->addWidget(m_expected);
    m_wrongCode =
        LearnDrawing::label({}, TypeScale::code(), Theme::secondaryLabel(), m_wrongPage, 0.7);
    m_wrongCode->setAlignment(Qt::AlignCenter);
    wrong->addWidget(m_wrongCode);
    wrong->addStretch(1);
    m_states->addWidget(m_wrongPage);

    auto* art = new QWidget;
    auto* artBox = new QVBoxLayout(art);
    artBox->setContentsMargins(16, 22, 16, 22);
    m_signal = new SignalResolving(SignalResolving::Model{.faces = {},
                                                          .barWidth = 2,
                                                          .barGap = 2,
                                                          .barsHeight = 40,
                                                          .letterSize = 28,
                                                          .gap = 12,
                                                          .showsLetters = false,
                                                          .letterColor = Theme::ink(),
                                                          .barColor =
                                                              [] {
                                                                  QColor c = Theme::accent();
                                                                  c.setAlphaF(0.3f);
                                                                  return c;
                                                              }()},
                                   art);
    artBox->addWidget(m_signal);
    m_card = new SpecimenCard(112, 150, glyph, art, this);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
}

// The binding holds the text that counts: syncField() reads it and each edit writes it. It has to
// be set before the first card, as without a getter an open question empties the field at each
// set().
void AnswerContent::setActions(LessonActions actions, TypedBinding typed) {
    m_actions = std::move(actions);
    m_typed = std::move(typed);
}

int AnswerContent::answerWidth(const Card& card) {
    // 34 for each letter plus 70, held between 150 and 250: three letters give 172, one gives 104
    // and so 150, six give 274 and so 250.
    const auto fit = [](qsizetype n) {
        return std::max<qsizetype>(150, std::min<qsizetype>(250, n * 34 + 70));
    };
    if (card.verdict && !card.verdict->correct) {
        // A wrong answer counts at half its letters against the full expected text: eight typed
        // for an expected three count as max(4, 3) = 4, which gives 206.
        return int(fit(std::max(card.answer.size() / 2, card.verdict->expected.size())));
    }
    qsizetype n = card.answer.size();
    if (card.reveal) {
        n = std::max(n, card.reveal->size());
    }
    qsizetype width = fit(n);
    if (!card.verdict && !card.prosigns.empty()) {
        // The sign buttons may take the width past 250: five of them ask for 5 * 46 + 24 = 254.
        width = std::max<qsizetype>(width, qsizetype(card.prosigns.size()) * 46 + 24);
    }
    return int(width);
}

QString AnswerContent::codeLine(const std::vector<GlyphFace>& heard) {
    QStringList codes;
    for (const GlyphFace& face : heard) {
        codes << MorseString::of(face.code);
    }
    return codes.join(u' ');
}

void AnswerContent::set(const Card& card) {
    const bool unanswered = !card.verdict.has_value();
    // A card is fresh when nothing was shown, the item number differs, or the same item goes from
    // a verdict back to a question. Only a fresh question asks for focus, so a republished card
    // does not pull it away from another widget.
    const bool fresh =
        !m_shown || m_shown->item != card.item || (m_shown->verdict.has_value() && unanswered);
    if (fresh && unanswered) {
        m_wantsFocus = true;
    }
    // Compared before m_shown is overwritten, or each card would look the same as the one before.
    const bool same = m_shown == card;
    m_shown = card;
    if (!same) {
        const bool wrong = card.verdict && !card.verdict->correct;
        LearnDrawing::setText(m_header,
                              wrong ? QStringLiteral("It was %1.").arg(card.verdict->expected)
                                    : card.prompt);
        m_card->setGlyphWidth(answerWidth(card));
        SignalResolving::Model signal = m_signal->model();
        // While the question is open no faces are set, as the bars would give away what was heard.
        signal.faces = unanswered ? std::vector<GlyphFace>{} : card.heard;
        m_signal->setModel(signal);

        const bool several = card.heard.size() >= 2;
        // Two or more characters need more room, so the code goes to size 15 with a tracking of 3
        // in place of 6.4.
        const QFont codeFont = several ? tracked(TypeScale::monospaced(15), 3)
                                       : tracked(TypeScale::code(), codeTracking);
        const QString code = unanswered ? QString() : codeLine(card.heard);
        if (unanswered) {
            m_states->setCurrentWidget(m_askPage);
            m_field->setAccessibleName(card.prompt);
            // The buttons follow the offered signs, reused where the count allows.
            auto* row = static_cast<QHBoxLayout*>(m_prosignRow->layout());
            while (m_prosignButtons.size() > card.prosigns.size()) {
                delete m_prosignButtons.back();
                m_prosignButtons.pop_back();
            }
            for (std::size_t k = 0; k < card.prosigns.size(); ++k) {
                if (k == m_prosignButtons.size()) {
                    auto* button = new QPushButton(m_prosignRow);
                    // Without focus of its own, a click on the button leaves the caret in the
                    // field.
                    button->setFocusPolicy(Qt::NoFocus);
                    button->setFont(TypeScale::caption());
                    // Position 0 is the leading stretch, so button k stands at k + 1, before the
                    // closing stretch.
                    row->insertWidget(int(k) + 1, button);
                    // Holds the position and not the sign, because a button is reused under other
                    // labels: the sign is looked up in the card shown at the time of the click.
                    connect(button, &QPushButton::clicked, this, [this, k] {
                        if (m_shown && k < m_shown->prosigns.size()) {
                            insertSign(m_shown->prosigns[k]);
                        }
                    });
                    m_prosignButtons.push_back(button);
                }
                m_prosignButtons[k]->setText(card.prosigns[k].label);
                m_prosignButtons[k]->setAccessibleName(QStringLiteral("Type ") +
                                                       card.prosigns[k].label);
            }
            m_prosignRow->setVisible(!card.prosigns.empty());
            static_cast<QBoxLayout*>(m_askPage->layout())
                ->setSpacing(card.prosigns.empty() ? 0 : 8);
        } else if (card.verdict->correct) {
            m_states->setCurrentWidget(m_rightPage);
            LearnDrawing::setText(m_right, card.answer);
            LearnDrawing::setFont(m_rightCode, codeFont);
            LearnDrawing::setText(m_rightCode, code);
            m_rightCode->setAccessibleName(QStringLiteral("It was ") +
                                           card.reveal.value_or(card.answer));
        } else {
            m_states->setCurrentWidget(m_wrongPage);
            m_struck->setVisible(!card.answer.isEmpty());
            LearnDrawing::setText(m_struck, card.answer);
            LearnDrawing::setText(m_expected, card.verdict->expected);
            LearnDrawing::setFont(m_wrongCode, codeFont);
            LearnDrawing::setText(m_wrongCode, code);
            m_wrongCode->setAccessibleName(QStringLiteral("It was ") + card.verdict->expected);
        }
    }
    // Only an unanswered card offers a field: the window's key routing types into the first
    // field it finds.
    m_field->setVisible(unanswered);
    m_field->setEnabled(unanswered);
    if (unanswered) {
        // Runs for an unchanged card too, because the typed text lives in the binding and can
        // change while the card does not.
        syncField();
        // Serves a field that was visible already, as from one open question to the next. For a
        // field that has just appeared, eventFilter() has taken the flag at the Show event; one
        // still off screen keeps the flag until it is shown.
        if (m_wantsFocus && m_field->isVisible()) {
            m_wantsFocus = false;
            m_field->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Dropping m_shown makes the next card count as fresh, so an open question asks for focus again
// even with the same item number.
void AnswerContent::retire() {
    m_field->setVisible(false);
    m_field->setEnabled(false);
    m_shown.reset();
}

void AnswerContent::syncField() {
    const QString text = m_typed.get ? m_typed.get() : QString();
    // Untouched when equal, so a republished model moves neither the text nor the caret.
    if (m_field->text() != text) {
        m_field->setText(text);
    }
    m_mark->setVisible(text.isEmpty());
}

void AnswerContent::insertSign(const GlyphFace& face) {
    if (const auto glyph = MorseTable::glyph(face.code)) {
        // The sign goes to the end of the text, wherever the caret stands. textEdited does not
        // fire for this, so the binding is written here before syncField() copies it into the
        // field.
        const QString text = (m_typed.get ? m_typed.get() : m_field->text()) + glyph->key();
        if (m_typed.set) {
            m_typed.set(text);
        }
        syncField();
        m_field->end(false);
    }
    if (m_actions.onProsign) {
        m_actions.onProsign(face);
    }
}

bool AnswerContent::eventFilter(QObject* watched, QEvent* event) {
    // The focus waits until the field can take it: a widget being shown takes no focus yet, so
    // it is given once the show has finished.
    if (watched == m_field && event->type() == QEvent::Show && m_wantsFocus) {
        // The flag is cleared first, so a second Show queues no further request. A timer of 0 runs
        // after the present event; by then the card may have been answered or retired, hence the
        // new test. With m_field as context the call is dropped if the field is deleted.
        m_wantsFocus = false;
        QTimer::singleShot(0, m_field, [field = m_field] {
            if (field->isVisible() && field->isEnabled()) {
                field->setFocus(Qt::OtherFocusReason);
            }
        });
    }
    return QWidget::eventFilter(watched, event);
}

// SendContent

SendContent::SendContent(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QBoxLayout* glyphColumn = nullptr;
    QWidget* glyph = centred(nullptr, glyphColumn, 4);
    glyphColumn->setContentsMargins(8, 0, 8, 0);
    glyphColumn->addStretch(1);
    m_target = LearnDrawing::label({}, tracked(TypeScale::target(), targetTracking), Theme::ink(),
                                   glyph, 0.5);
    m_target->setAlignment(Qt::AlignCenter);
    glyphColumn->addWidget(m_target);
    m_codeRow = new QWidget(glyph);
    // The code and its button take turns in a row of fixed height, so revealing the code does not
    // move the target.
    m_codeRow->setFixedHeight(26);
    auto* codeRow = new QHBoxLayout(m_codeRow);
    codeRow->setContentsMargins(0, 0, 0, 0);
    m_code = new CodeText({}, TypeScale::code(), codeTracking, m_codeRow);
    codeRow->addWidget(m_code, 0, Qt::AlignCenter);
    m_showCode = new QuietButton(QStringLiteral("Show Code"), m_codeRow);
    codeRow->addWidget(m_showCode, 0, Qt::AlignCenter);
    connect(m_showCode, &QPushButton::clicked, this, [this] {
        if (m_actions.onShowCode) {
            m_actions.onShowCode();
        }
    });
    glyphColumn->addWidget(m_codeRow);
    glyphColumn->addStretch(1);

    auto* art = new QWidget;
    auto* artBox = new QVBoxLayout(art);
    artBox->setContentsMargins(12, 0, 12, 0);
    m_prompt = LearnDrawing::label(QStringLiteral("Key it on the machine."), TypeScale::body(),
                                   Theme::secondaryLabel(), art, 0.8);
    m_prompt->setAlignment(Qt::AlignCenter);
    artBox->addWidget(m_prompt);
    m_stripRow = new StripRows(art);
    artBox->addWidget(m_stripRow, 0, Qt::AlignVCenter);
    column->addWidget(new SpecimenCard(124, 132, glyph, art, this), 0, Qt::AlignHCenter);
}

void SendContent::set(const GlyphFace& target, bool showsCode,
                      const std::vector<GradeStripModel>& grades) {
    LearnDrawing::setText(m_target, target.label);
    // A target with an empty code, such as a whole word from LessonContentView, shows neither the
    // code nor the button. With a code, showsCode decides between the two.
    const bool coded = !target.code.empty();
    m_codeRow->setVisible(coded);
    m_code->setVisible(coded && showsCode);
    m_showCode->setVisible(coded && !showsCode);
    if (coded && m_code->code() != target.code) {
        m_code->setCode(target.code);
    }
    // Prompt and strips take each other's place: the first grade ends the prompt, and an empty
    // list brings it back.
    m_prompt->setVisible(grades.empty());
    m_stripRow->setVisible(!grades.empty());
    m_stripRow->setGrades(grades);
}

const std::vector<GradeStrip*>& SendContent::strips() const {
    return m_stripRow->strips();
}

// LessonContentView

LessonContentView::LessonContentView(QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addStretch(1);
    m_meet = new MeetContent(this);
    m_answer = new AnswerContent(this);
    m_send = new SendContent(this);
    // The callback reads m_actions at the click, so actions set after the summary was built are
    // the ones that run.
    m_summary = new SummaryContent(
        [this] {
            if (m_actions.onPractise) {
                m_actions.onPractise();
            }
        },
        this);
    m_summary->setMaximumWidth(520);
    m_done = new GlassSheet(14, this);
    auto* doneBox = new QVBoxLayout(m_done);
    doneBox->setContentsMargins(28, 22, 28, 22);
    m_doneText = LearnDrawing::label({}, TypeScale::guidance(), Theme::ink(), m_done, 0.6);
    m_doneText->setAlignment(Qt::AlignCenter);
    doneBox->addWidget(m_doneText);
    for (QWidget* card :
         std::initializer_list<QWidget*>{m_meet, m_answer, m_send, m_summary, m_done}) {
        stack->addWidget(card, 0, Qt::AlignHCenter);
        card->hide();
    }
    stack->addStretch(1);
}

void LessonContentView::setActions(LessonActions actions, TypedBinding typed) {
    m_actions = actions;
    m_answer->setActions(actions, std::move(typed));
    m_send->setActions(std::move(actions));
}

QWidget* LessonContentView::shown() const {
    for (QWidget* card :
         std::initializer_list<QWidget*>{m_meet, m_answer, m_send, m_summary, m_done}) {
        // isHidden() is about the card's own state; isVisible() would be false for each card while
        // a parent is off screen.
        if (!card->isHidden()) {
            return card;
        }
    }
    return nullptr;
}

void LessonContentView::showCard(QWidget* card) {
    // Retired before the new card is shown, so that key routing does not find the field of a
    // question that has left the screen.
    if (card != m_answer) {
        m_answer->retire();
    }
    for (QWidget* other :
         std::initializer_list<QWidget*>{m_meet, m_answer, m_send, m_summary, m_done}) {
        if (other != card) {
            other->hide();
        }
    }
    card->show();
}

void LessonContentView::set(const LessonContent& content, int chapter, int item) {
    std::visit(
        [&](const auto& card) {
            using Card = std::decay_t<decltype(card)>;
            if constexpr (std::is_same_v<Card, MeetCard>) {
                m_meet->set(card);
                showCard(m_meet);
            } else if constexpr (std::is_same_v<Card, ListenCard>) {
                // The card is shown first and filled second, so that it is already up when set()
                // makes the field visible and settles the focus. The meet and send cards take no
                // typing and are filled before they show.
                showCard(m_answer);
                m_answer->set({QStringLiteral("Type what you hear."), card.answer, card.verdict,
                               std::nullopt, card.prosigns, card.heard, item});
            } else if constexpr (std::is_same_v<Card, SendCard>) {
                // One grade becomes a list of one, which StripRows draws large; no grade gives an
                // empty list and with it the prompt.
                m_send->set(card.target, card.showsCode,
                            card.grade ? std::vector<GradeStripModel>{*card.grade}
                                       : std::vector<GradeStripModel>{});
                showCard(m_send);
            } else if constexpr (std::is_same_v<Card, WordsCard>) {
                if (card.listening) {
                    showCard(m_answer);
                    m_answer->set({QStringLiteral("Type the word you hear."), card.answer,
                                   card.verdict, card.word, card.prosigns, card.heard, item});
                } else {
                    // The word is passed as a face with an empty code, so SendContent hides the
                    // code row and its showsCode argument has no say.
                    m_send->set(GlyphFace{card.word.value_or(QString()), {}}, false, card.grades);
                    showCard(m_send);
                }
            } else if constexpr (std::is_same_v<Card, LessonSummary>) {
                m_summary->set(card, chapter);
                showCard(m_summary);
            } else {
                // The remaining alternative is taken by its `text` member, so a new kind of card
                // without one fails to compile here instead of showing nothing.
                LearnDrawing::setText(m_doneText, card.text);
                showCard(m_done);
            }
        },
        content.value);
}

// ContentArea

ContentArea::ContentArea(QWidget* parent)
    : QWidget(parent)
    , m_frame(new QWidget(parent))
    , m_content(new LessonContentView(m_frame)) {
    // Over the area, under every widget made after it.
    stackUnder(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A card's size settles after it shows (a line wraps, a row hides): the view is sized again
    // then, or it keeps the height of the card before.
    m_content->installEventFilter(this);
}

ContentArea::~ContentArea() {
    // The frame is a child of the area's parent and not of the area, so it would stay behind on
    // screen if it were not deleted here.
    delete m_frame.data();
}

bool ContentArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        fit();
    }
    return QWidget::eventFilter(watched, event);
}

void ContentArea::fit() {
    if (!m_frame) {
        return;
    }
    // The frame reaches below the area by the shadow's bottom margin, so a card at the lower edge
    // keeps its shadow.
    m_frame->setGeometry(geometry().adjusted(0, 0, 0, GlassSheet::shadowMargins.bottom()));
    // The card on screen may have changed since the layout last ran.
    m_content->layout()->activate();
    const QSize least = m_content->layout()->totalMinimumSize();
    // The view fills the area but does not fall below what its card needs: an area 300 high with a
    // card that needs 340 gives 340, and what goes past the frame is clipped.
    m_content->resize(std::max(width(), least.width()), std::max(height(), least.height()));
}

void ContentArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// As a sibling the frame does not move with the area, so a move needs fit() just as a resize does.
void ContentArea::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fit();
}

bool ContentArea::event(QEvent* event) {
    // The frame is shown and hidden with the area.
    if (m_frame && event->type() == QEvent::ShowToParent) {
        m_frame->show();
    } else if (m_frame && event->type() == QEvent::HideToParent) {
        m_frame->hide();
    }
    return QWidget::event(event);
}

} // namespace kestrune
