/*
 * Shows the text keyed so far with a blinking caret, and under it the code being keyed. setModel()
 * is the way in: it stores both strings, picks one of three forms, restarts the caret's phase when
 * the form changes, then repaints and announces what changed. The two line widgets hold no text of
 * their own; they read the view whenever they paint, report their texts or are asked for an
 * accessible name. The caret's state is computed from the clock, and the m_blink timer does no
 * more than trigger repaints at the phase changes.
 */
#include "MorseApp/Kit/ReadoutView.h"

#include "MorseWidgets/Accessibility.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestrune {

namespace {

// Measuring, eliding and drawing all have to use this font: the tracking widens the text, and a
// width taken without it would put the caret in the wrong place.
QFont textFont() {
    QFont font = TypeScale::target();
    font.setLetterSpacing(QFont::AbsoluteSpacing, ReadoutView::textTracking);
    return font;
}

QFont placeholderFont() {
    return TypeScale::system(ReadoutView::placeholderSize, QFont::Medium);
}

QFont codeFont() {
    QFont font = TypeScale::code();
    font.setLetterSpacing(QFont::AbsoluteSpacing, ReadoutView::codeTracking);
    return font;
}

const QString& placeholder() {
    static const QString text = QStringLiteral("Your Morse appears here");
    return text;
}

QString codeLabel(const QString& current) {
    return current.isEmpty() ? QString() : QStringLiteral("Keying ") + current;
}

} // namespace

// The first line: the text and its caret, the caret alone, or the placeholder.
class ReadoutTextLine final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    explicit ReadoutTextLine(ReadoutView& view)
        : QWidget(&view)
        , m_view(view) {
        setFixedHeight(ReadoutView::textLineHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The hint is the placeholder's width whatever the text is, so the layout doesn't shift as
    // letters arrive; the minimum width of 0 lets the line shrink, and the text is then elided.
    QSize sizeHint() const override {
        return {QFontMetrics(placeholderFont()).horizontalAdvance(placeholder()),
                ReadoutView::textLineHeight};
    }
    QSize minimumSizeHint() const override { return {0, ReadoutView::textLineHeight}; }

    const ReadoutView& view() const { return m_view; }

    // The placeholder, or the newest of the text: the line keeps its end in view by design, so
    // what went out at its start is not counted as cut.
    std::vector<DrawnText> texts() const override {
        if (!m_view.caretShown()) {
            const QString shown =
                QFontMetricsF(placeholderFont()).horizontalAdvance(placeholder()) > width()
                    ? QFontMetrics(placeholderFont())
                          .elidedText(placeholder(), Qt::ElideRight, width())
                    : placeholder();
            return {DrawnText::placed(shown, placeholderFont(), QRectF(rect()), Qt::AlignCenter,
                                      placeholder())};
        }
        const QString shown = ReadoutView::fittedText(m_view.text(), width());
        if (shown.isEmpty()) {
            return {};
        }
        const int textWidth = QFontMetrics(textFont()).horizontalAdvance(shown);
        const int caretRoom = ReadoutView::caretSpacing;
        // Has to match the arithmetic in paintEvent(), where text, gap and caret are centred as
        // one group. If gap and caret together took 10, a text of 100 in a line of 300 would start
        // at 95.
        const qreal left = (width() - (textWidth + caretRoom + ReadoutView::caretWidth)) / 2.0;
        DrawnText drawn = DrawnText::placed(shown, textFont(), QRectF(left, 0, textWidth, height()),
                                            Qt::AlignLeft | Qt::AlignVCenter);
        // The tight box above served to place the text at its left edge; the room it may fill is
        // the whole line.
        drawn.room = QRectF(rect());
        return {drawn};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString& text = m_view.text();
        if (!m_view.caretShown()) {
            painter.setFont(placeholderFont());
            painter.setPen(Theme::tertiaryLabel());
            for (const DrawnText& shown : texts()) {
                painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown.text);
            }
            return;
        }
        // With no text the gap is dropped too, so the caret alone stands exactly in the centre.
        const int caretRoom = text.isEmpty() ? 0 : ReadoutView::caretSpacing;
        const QString shown = ReadoutView::fittedText(text, width());
        const int textWidth =
            shown.isEmpty() ? 0 : QFontMetrics(textFont()).horizontalAdvance(shown);
        const int group = textWidth + caretRoom + ReadoutView::caretWidth;
        const qreal left = (width() - group) / 2.0;
        if (!shown.isEmpty()) {
            painter.setFont(textFont());
            painter.setPen(Theme::label());
            painter.drawText(QRectF(left, 0, textWidth, height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        // The group's width counts the caret in both phases, so the text doesn't move sideways as
        // the caret blinks.
        if (m_view.caretOpaque()) {
            const QRectF caret(left + textWidth + caretRoom,
                               (height() - ReadoutView::caretHeight) / 2.0, ReadoutView::caretWidth,
                               ReadoutView::caretHeight);
            painter.fillPath(Painting::continuousRect(caret, ReadoutView::caretRadius),
                             Theme::accent());
        }
    }

private:
    const ReadoutView& m_view;
};

// The second line: the code being keyed, or a blank that keeps the line's height.
class ReadoutCodeLine final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    explicit ReadoutCodeLine(ReadoutView& view)
        : QWidget(&view)
        , m_view(view) {
        setFixedHeight(ReadoutView::codeLineHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {0, ReadoutView::codeLineHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    const ReadoutView& view() const { return m_view; }

    // The code being keyed; a code longer than the line keeps its newest end in view by design.
    std::vector<DrawnText> texts() const override {
        if (m_view.current().isEmpty()) {
            return {};
        }
        // The same elision as in paintEvent(); change both together, or the reported code differs
        // from the drawn one.
        const QString shown =
            QFontMetrics(codeFont()).elidedText(m_view.current(), Qt::ElideLeft, width());
        return {DrawnText::placed(shown, codeFont(), QRectF(rect()), Qt::AlignCenter)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_view.current().isEmpty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(codeFont());
        painter.setPen(Theme::secondaryLabel());
        const QString shown =
            QFontMetrics(codeFont()).elidedText(m_view.current(), Qt::ElideLeft, width());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

private:
    const ReadoutView& m_view;
};

namespace {

// Each line is one element read as a whole; the caret is never announced. Qt has no state for
// an element that updates frequently, so every change of a line's name is announced instead.
class ReadoutLineAccessible final : public QAccessibleWidget {
public:
    // `textLine` must be true exactly for a ReadoutTextLine: text() picks its static_cast by this
    // flag, and a wrong one would be undefined behaviour.
    ReadoutLineAccessible(QWidget* line, bool textLine)
        : QAccessibleWidget(line, QAccessible::StaticText)
        , m_textLine(textLine) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) {
            return QAccessibleWidget::text(kind);
        }
        const ReadoutView& view = m_textLine ? static_cast<ReadoutTextLine*>(widget())->view()
                                             : static_cast<ReadoutCodeLine*>(widget())->view();
        return m_textLine ? ReadoutView::accessibilityText(view.text(), view.current())
                          : codeLabel(view.current());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

private:
    bool m_textLine;
};

void announceName(QWidget* widget) {
    // Without an active accessibility client no event is built, which keeps fast keying cheap.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

ReadoutView::ReadoutView(QWidget* parent)
    : ReadoutView(monotonicClock(), parent) {}

// The lines are made while the view is still under construction. That works because their
// constructors just bind the reference and call nothing on the view; keep it so, as m_form and the
// caret's start may not be initialised yet.
ReadoutView::ReadoutView(Clock clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_textLine(new ReadoutTextLine(*this))
    , m_codeLine(new ReadoutCodeLine(*this)) {
    // The factories are told apart by meta-object, so both line classes need Q_OBJECT: without it
    // staticMetaObject would be QWidget's for both.
    Accessibility::provide(ReadoutTextLine::staticMetaObject, [](QWidget* line) {
        return static_cast<QAccessibleInterface*>(new ReadoutLineAccessible(line, true));
    });
    Accessibility::provide(ReadoutCodeLine::staticMetaObject, [](QWidget* line) {
        return static_cast<QAccessibleInterface*>(new ReadoutLineAccessible(line, false));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);
    column->addWidget(m_textLine);
    column->addWidget(m_codeLine);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Single shot, because the wait is worked out afresh after every tick. A late tick therefore
    // shortens the next wait instead of adding up to a drift.
    m_blink.setSingleShot(true);
    m_blink.setTimerType(Qt::PreciseTimer);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_textLine->update();
        scheduleBlink();
    });
}

ReadoutView::~ReadoutView() = default;

void ReadoutView::setModel(const QString& text, const QString& current) {
    if (text == m_text && current == m_current) {
        return;
    }
    // Taken before the members are overwritten, as the comparison at the end needs the old name.
    const QString spokenBefore = accessibilityText(m_text, m_current);
    const bool currentChanged = current != m_current;
    m_text = text;
    m_current = current;

    const Form form = !m_text.isEmpty()      ? Form::textAndCaret
                      : !m_current.isEmpty() ? Form::caretAlone
                                             : Form::placeholder;
    // The caret's phase restarts on a change of form, not on every letter: going from "A" to "AB"
    // leaves the blink running, while the first code after the placeholder starts it with the
    // caret showing.
    if (form != m_form) {
        m_form = form;
        if (form == Form::placeholder) {
            // Without a start time caretOpaque() is false, and scheduleBlink() below stops the
            // timer.
            m_caretStart.reset();
        } else {
            m_caretStart = m_clock();
        }
        scheduleBlink();
    }
    m_textLine->update();
    if (currentChanged) {
        m_codeLine->update();
        announceName(m_codeLine);
    }
    // The text line's name depends on the code as well. With both empty, a first dot changes it
    // from the placeholder to "No text yet" and is announced; with "E" already there, the same dot
    // changes nothing on this line.
    if (accessibilityText(m_text, m_current) != spokenBefore) {
        announceName(m_textLine);
    }
}

// Any text wins over the code, which the second line speaks for itself.
QString ReadoutView::accessibilityText(const QString& text, const QString& current) {
    if (!text.isEmpty()) {
        return text;
    }
    return current.isEmpty() ? placeholder() : QStringLiteral("No text yet");
}

// Cuts at the left, so the newest letters stay. The caret and its gap are taken off first, which
// leaves room for the caret after a text that fills the line; a width smaller than both gives 0
// rather than a negative room.
QString ReadoutView::fittedText(const QString& text, int width) {
    if (text.isEmpty()) {
        return text;
    }
    const int available = std::max(0, width - caretSpacing - caretWidth);
    return QFontMetrics(textFont()).elidedText(text, Qt::ElideLeft, available);
}

bool ReadoutView::caretVisible(double elapsed) {
    // Before the start (or with a broken clock) the caret counts as just shown.
    if (!(elapsed > 0)) {
        return true;
    }
    // Even half periods show the caret and odd ones hide it: 2.5 half periods floor to 2, shown;
    // 1.5 floor to 1, hidden.
    const double halves = std::floor(elapsed / caretHalfPeriod);
    return std::fmod(halves, 2.0) == 0;
}

bool ReadoutView::caretOpaque() const {
    return m_caretStart && caretVisible(m_clock() - *m_caretStart);
}

void ReadoutView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer doesn't run while hidden, but the start time is kept, so the blink resumes in the
    // phase it would have reached by now.
    scheduleBlink();
}

void ReadoutView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_blink.stop();
}

void ReadoutView::scheduleBlink() {
    // setModel() may come while the view is hidden; showEvent() then starts the timer later.
    if (!m_caretStart || !isVisible()) {
        m_blink.stop();
        return;
    }
    const double elapsed = std::max(0.0, m_clock() - *m_caretStart);
    // Time left to the next phase change: after 2.25 half periods it is 0.75 of one. Exactly on a
    // change, a full half period remains, so the result is above zero.
    const double next = (std::floor(elapsed / caretHalfPeriod) + 1) * caretHalfPeriod - elapsed;
    // Whole milliseconds, rounded up: a tick a little late shows the right phase, an early one
    // would not.
    m_blink.start(std::max(1, static_cast<int>(std::ceil(next * 1000))));
}

} // namespace kestrune

#include "ReadoutView.moc"
