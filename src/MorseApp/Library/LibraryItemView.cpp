/*
 * Shows one item's detail, or a faint tape when there is none, as two pages of a stacked layout.
 * The constructor builds both pages once, and show() then picks the page and refills only what
 * differs from the detail it last kept in m_detail. Three local helpers do the fitting: one
 * scrolls the tape sideways and sets its own height, one paints a tape at reduced opacity, and one
 * cuts the text view to whole lines. After a new tape model is set, the scroll area has to be
 * refitted, because its range and height come from the tape's size hint.
 */
#include "MorseApp/Library/LibraryItemView.h"

#include "MorseWidgets/LinedTextView.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Library/LibraryLook.h"
#include "MorseApp/Library/LibraryWords.h"
#include "MorseApp/Library/NameField.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <optional>

namespace kestrune {

namespace {

// The detail's tape, often longer than the detail is wide: it runs at its own length and
// scrolls sideways, by the scroll bar, the wheel or by dragging the paper. Only as high as the
// tape, and the bar while there is something to scroll.
class TapeScroll final : public QScrollArea {
public:
    // setWidget() hands the tape over to the scroll area, and m_tape stays as a plain pointer for
    // measuring it. The tape must already have its model here, since fit() reads its size hint.
    explicit TapeScroll(BleedingTape* tape, QWidget* parent = nullptr)
        : QScrollArea(parent)
        , m_tape(tape) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        // A resizable widget fills the viewport when it is short but is never squeezed below its
        // minimum width. That minimum, set in refit(), is therefore what makes a long tape scroll.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // A slim bar under the paper, no arrows: the tape is dragged more than the bar.
        horizontalScrollBar()->setStyleSheet(QStringLiteral(
            "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 14px; }"
            "QScrollBar::handle:horizontal { background: rgba(0, 0, 0, 0.22); border-radius: 3px;"
            " min-width: 24px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; "
            "}"));
        viewport()->setAutoFillBackground(false);
        setWidget(tape);
        tape->setAutoFillBackground(false);
        // The filter gets the tape's mouse and wheel events before the tape does, which is how
        // dragging the paper works without the tape knowing of it.
        tape->installEventFilter(this);
        fit();
    }

    // After the tape changed: its whole length, from its start.
    void refit() {
        // The minimum width must be set before fit() runs, as fit() compares it with the width to
        // tell whether the bar needs room.
        m_tape->setMinimumWidth(m_tape->sizeHint().width());
        horizontalScrollBar()->setValue(0);
        fit();
    }

    QSize sizeHint() const override { return {m_tape->sizeHint().width(), height()}; }
    // A minimum width of 0 lets the detail be narrower than its tape; otherwise a long tape would
    // force the whole sheet wider.
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // A new width can make the bar appear or go away, and the height depends on that.
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_tape) {
            return QScrollArea::eventFilter(watched, event);
        }
        QScrollBar* bar = horizontalScrollBar();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            // A drag starts only when there is something to scroll; otherwise the press goes on to
            // the tape.
            if (press->button() == Qt::LeftButton && bar->maximum() > 0) {
                // Global coordinates, because the tape itself moves under the pointer while it
                // scrolls and positions measured in the tape would shift with it.
                m_dragFrom = press->globalPosition().x();
                m_dragValue = bar->value();
                m_tape->setCursor(Qt::ClosedHandCursor);
                return true;
            }
            return false;
        }
        case QEvent::MouseMove:
            if (m_dragFrom) {
                const auto* move = static_cast<QMouseEvent*>(event);
                // Measured from where the drag began, not from the last move, so rounding does not
                // add up. The paper follows the pointer: from a value of 100, a move of 30 to the
                // left gives 100 - (-30) = 130. The bar keeps the result within its range.
                bar->setValue(m_dragValue -
                              int(std::lround(move->globalPosition().x() - *m_dragFrom)));
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (m_dragFrom) {
                // An empty m_dragFrom is what marks that no drag is running, so later moves pass
                // through again.
                m_dragFrom.reset();
                m_tape->unsetCursor();
                return true;
            }
            return false;
        case QEvent::Wheel: {
            // The tape has no height to scroll: an upright wheel moves it along.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            // Pixel deltas win when the device gives them, and within either kind a sideways
            // movement wins over an upright one. Angles are halved: a wheel notch of 120 moves the
            // tape by 60, so a value of 100 becomes 40 when the wheel turns forward.
            const int along = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                               : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
            // Returning false leaves the wheel event unfiltered when there is nothing to move.
            if (along == 0 || bar->maximum() == 0) {
                return false;
            }
            bar->setValue(bar->value() - along);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Sets the height to the tape's own, plus the bar's when the tape is wider than the area. With
    // a tape 30 high and a bar of 6, a tape 450 wide in an area of 300 gives 36, and one 200 wide
    // gives 30.
    void fit() {
        const int tape = m_tape->sizeHint().height();
        const bool scrolls = m_tape->minimumWidth() > width();
        const int height = tape + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
        // Setting the height causes a resize, and resizeEvent() calls this again; the check ends
        // that loop once the height is right. The minimum is compared too, since the height may
        // match by chance before it has been fixed.
        if (this->height() != height || minimumHeight() != height) {
            setFixedHeight(height);
        }
    }

    BleedingTape* m_tape;
    // The pointer's global x at the press, held only during a drag; m_dragValue is the bar's value
    // at that same moment.
    std::optional<double> m_dragFrom;
    int m_dragValue = 0;
};

// A tape drawn at a fixed opacity, hidden from screen readers.
class FaintTape final : public QWidget {
public:
    FaintTape(BleedingTapeModel model, qreal opacity, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_model(std::move(model))
        , m_opacity(opacity) {
        setSizePolicy(BleedingTape::sizing);
        // A temporary tape is made just to measure the height. It is given m_model, not the
        // parameter, which has already been moved from.
        setFixedHeight(BleedingTape(m_model).sizeHint().height());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        // Painted directly through the tape's static function, so the opacity set on this painter
        // applies to the whole drawing and no child widget is needed.
        BleedingTape::paint(painter, QSizeF(size()), m_model);
    }

private:
    BleedingTapeModel m_model;
    qreal m_opacity;
};

// Holds the text view exactly as high as the whole lines that fit.
class TextArea final : public QWidget {
public:
    // Takes the text view as its child and places it by hand. A layout would stretch the view over
    // the full height and show part of a line at the bottom.
    TextArea(QTextEdit* text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text) {
        m_text->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Room for one line at least, matching textHeight(), which never answers less than one; a
        // lower area would cut that line.
        setMinimumHeight(qCeil(LibraryItemView::lineHeight()));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The view gets the height of the whole lines only, and what is left over stays empty
        // below it.
        const qreal h = LibraryItemView::textHeight(LibraryItemView::lineHeight(), height());
        m_text->setGeometry(0, 0, width(), qRound(h));
    }

private:
    QTextEdit* m_text;
};

} // namespace

qreal LibraryItemView::lineHeight() {
    // Whole points, as the text layout lays each line out: a fraction less left a one-line
    // area short of its line.
    static const qreal height = std::ceil(QFontMetricsF(TypeScale::system(15)).lineSpacing());
    return height;
}

qreal LibraryItemView::textHeight(qreal line, qreal offered) {
    return LinedTextView::wholeLinesHeight(line, lineSpacing, offered);
}

// m_textArea and m_tape start as null because they are made in the body: the area wraps m_text,
// and the tape needs its full model. Widgets made here without a parent get one when they join a
// layout installed on a parented widget.
LibraryItemView::LibraryItemView(QWidget* parent)
    : GlassSheet(cornerRadius, parent)
    , m_pages(new QStackedLayout)
    , m_faint(new QWidget)
    , m_content(new QWidget)
    , m_name(new NameField)
    , m_subtitle(new QLabel)
    , m_textArea(nullptr)
    , m_text(new LinedTextView(lineSpacing))
    , m_strip(new Plate(8))
    , m_tape(nullptr)
    , m_notice(new Plate(8)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_pages);

    // Nothing selected: a faint "73".
    auto* faintLayout = new QVBoxLayout(m_faint);
    faintLayout->setContentsMargins(0, 0, 0, 0);
    faintLayout->addStretch();
    faintLayout->addWidget(
        new FaintTape(BleedingTapeModel{.faces = LibraryLook::faces(QStringLiteral("73")),
                                        .unit = 4,
                                        .minSlot = 30,
                                        .gapUnits = 3,
                                        .letterFont = TypeScale::system(22, QFont::DemiBold),
                                        .letterHeight = 30,
                                        .printsLabels = false,
                                        .paperHeight = 18,
                                        .anchor = 0.5,
                                        .inset = 0},
                      0.35));
    faintLayout->addStretch();
    m_pages->addWidget(m_faint);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(14, 11, 14, 8);
    column->setSpacing(0);
    column->addWidget(m_name);
    column->addSpacing(1);
    LibraryLook::setSecondary(m_subtitle, TypeScale::caption());
    // Without this the label would guess the format itself and could take some text for markup.
    m_subtitle->setTextFormat(Qt::PlainText);
    // The subtitle's own width is ignored, so a long one does not hold the sheet wide.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_subtitle);

    // Scrolled by the wheel or the bar, it stops at a line's top: no line shows in part.
    m_text->setReadOnly(true);
    m_text->setFont(TypeScale::system(15));
    // Selectable by mouse only: a keyboard cursor would blink, a timer running at rest.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setFocusPolicy(Qt::ClickFocus);
    // textHeight() reckons with lines and their spacing alone; a document margin would take some
    // of that height and leave the last line short.
    m_text->document()->setDocumentMargin(0);
    // The slim bar of the tape below, not the desktop style's arrows beside a line or two.
    m_text->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.22); border-radius: 3px;"
        " min-height: 16px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_textArea = new TextArea(m_text);
    column->addSpacing(7);
    // The only widget in the column with a stretch factor, so spare height goes to the text while
    // the tape keeps its own height.
    column->addWidget(m_textArea, 1);

    m_tape =
        new BleedingTape(BleedingTapeModel{.faces = {},
                                           .unit = 3.2,
                                           .minSlot = 13,
                                           .gapUnits = 3,
                                           .letterFont = TypeScale::system(13, QFont::DemiBold),
                                           .letterHeight = 19,
                                           .printsLabels = false,
                                           .paperHeight = 15,
                                           .anchor = 0,
                                           .inset = 14});
    m_tape->setAccessibleName(QString());
    auto* stripLayout = new QVBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 7, 0, 7);
    m_tapeScroll = new TapeScroll(m_tape, m_strip);
    stripLayout->addWidget(m_tapeScroll);
    column->addSpacing(8);
    column->addWidget(m_strip);

    auto* noticeLayout = new QHBoxLayout(m_notice);
    noticeLayout->setContentsMargins(12, 12, 12, 12);
    noticeLayout->setSpacing(10);
    noticeLayout->addWidget(
        LibraryLook::symbolLabel(LibrarySymbols::Symbol::unreadable, 15, m_notice), 0,
        Qt::AlignVCenter);
    auto* noticeText = new QLabel(LibraryText::newer, m_notice);
    LibraryLook::setSecondary(noticeText, TypeScale::body());
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText, 1);
    column->addSpacing(8);
    column->addWidget(m_notice);
    // Takes the spare height when the text area is hidden, which keeps the notice up under the
    // subtitle. While the text area shows, its stretch of 1 wins over this 0.
    column->addStretch(0);
    m_pages->addWidget(m_content);
    // Starts on the faint page, in step with m_detail, which is still empty.
    m_pages->setCurrentWidget(m_faint);
}

// Brings the view in step with the given detail and can be called repeatedly, as unchanged parts
// are left alone. The name hides QWidget::show() for calls made through this class.
void LibraryItemView::show(const std::optional<LibraryDetail>& detail,
                           const std::optional<LibraryController::NameDraft>& draft) {
    if (!detail) {
        // Forgetting the detail means that the same item, when selected again, is filled in anew
        // with its text and tape at their start.
        m_detail.reset();
        m_pages->setCurrentWidget(m_faint);
        return;
    }
    std::optional<QString> shownDraft;
    // A draft of another item's name is dropped here, so it cannot show up under this one.
    if (draft && draft->id == detail->id) {
        shownDraft = draft->text;
    }
    // Called every time, outside the comparison below, because the draft can change while the
    // detail stays the same.
    m_name->show(detail->id, detail->name, shownDraft, detail->readable);
    if (detail != m_detail) {
        m_subtitle->setText(LibraryWords::dateTime(detail->created) + QStringLiteral(" · ") +
                            LibraryWords::source(detail->source));
        // Replacing the text would lose the reader's scroll position and selection, so it is done
        // only for another item or another text. A rename alone keeps the same id and text and
        // skips this.
        if (!m_detail || m_detail->id != detail->id || m_detail->text != detail->text) {
            m_text->setPlainText(detail->text);
            // Has to follow setPlainText(), which replaces the document's contents and with them
            // the block formats that carry the spacing.
            LinedTextView::spaceLines(*m_text->document(), lineSpacing);
            m_text->moveCursor(QTextCursor::Start);
        }
        // Copies the current model and swaps only the faces, so the measures given in the
        // constructor stay as they are.
        BleedingTapeModel tape = m_tape->model();
        tape.faces = detail->faces;
        m_tape->setModel(std::move(tape));
        // After setModel(), since it measures the new tape. The cast is needed because TapeScroll
        // is local to this source file and the header can only name QScrollArea; the constructor
        // puts nothing else in this member.
        static_cast<TapeScroll*>(m_tapeScroll)->refit();
        // Either the text and the tape show, or the notice does, never both.
        m_textArea->setVisible(detail->readable);
        m_strip->setVisible(detail->readable);
        m_notice->setVisible(!detail->readable);
        m_detail = detail;
    }
    m_pages->setCurrentWidget(m_content);
}

} // namespace kestrune
