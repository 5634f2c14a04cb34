#include "MorseApp/Learn/SummaryContent.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/LearnDrawing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// The open lock before "Chapter n is open.".
class LockSymbol final : public QWidget {
public:
    explicit LockSymbol(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(12, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        LearnDrawing::lockOpen(painter, QRectF(rect()), Theme::accent());
    }
};

// The card's column. The lesson's stack centres the card at its own width, which is no wider
// than its size hint, yet asks its height for the whole stack's width: the wrapped lines would
// get the height of fewer lines than they take. The column answers for the width it will get.
class SummaryColumn final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    int heightForWidth(int width) const override {
        const QWidget* card = parentWidget();
        const QMargins margins = card->contentsMargins();
        const int widest =
            std::min(sizeHint().width(), card->maximumWidth() - margins.left() - margins.right());
        return QVBoxLayout::heightForWidth(std::min(width, widest));
    }
};

// The line of what to practise: it asks for the width of its text on one line, so the card
// grows to show it whole where there is room, and wraps where there is not.
class NeedsLabel final : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(text()) + 1 + margins.left() + margins.right(),
                fontMetrics().height() + margins.top() + margins.bottom()};
    }
};

QStringList names(const std::vector<QString>& labels) {
    QStringList list;
    for (const QString& label : labels) {
        list << label;
    }
    return list;
}

} // namespace

SummaryContent::SummaryContent(std::function<void()> onPractise, QWidget* parent)
    : GlassSheet(14, parent)
    , m_onPractise(std::move(onPractise)) {
    auto* column = new SummaryColumn(this);
    column->setContentsMargins(28, 18, 28, 18);
    column->setSpacing(8);
    auto* title = LearnDrawing::label(QStringLiteral("Lesson complete"), TypeScale::guidance(),
                                      Theme::ink(), this, 0.8);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_tally = new LineView(TypeScale::body(), Theme::secondaryLabel(), 0.8,
                           FittedLine::Digits::columns, this);
    m_tally->setAlignment(Qt::AlignCenter);
    column->addWidget(m_tally);

    m_opened = new QWidget(this);
    auto* openedRow = new QHBoxLayout(m_opened);
    openedRow->setContentsMargins(0, 0, 0, 0);
    openedRow->setSpacing(6);
    openedRow->addStretch(1);
    openedRow->addWidget(new LockSymbol(m_opened));
    m_openedText = LearnDrawing::label({}, TypeScale::bodyEmphasis(), Theme::accent(), m_opened);
    openedRow->addWidget(m_openedText);
    openedRow->addStretch(1);
    column->addWidget(m_opened);

    m_needsRow = new QWidget(this);
    auto* needsRow = new QHBoxLayout(m_needsRow);
    needsRow->setContentsMargins(0, 0, 0, 0);
    needsRow->setSpacing(14);
    m_needs = new NeedsLabel(m_needsRow);
    m_needs->setFont(TypeScale::body());
    m_needs->setWordWrap(true);
    m_needs->setAlignment(Qt::AlignCenter);
    needsRow->addWidget(m_needs, 1);
    m_practise = new InkButton(QStringLiteral("Practise These"), m_needsRow);
    connect(m_practise, &QPushButton::clicked, this, [this] {
        if (m_onPractise) {
            m_onPractise();
        }
    });
    needsRow->addWidget(m_practise, 0, Qt::AlignVCenter);
    column->addWidget(m_needsRow);
}

QString SummaryContent::openedLine(const LessonSummary& summary) {
    return summary.opened ? QStringLiteral("Chapter %1 is open.").arg(*summary.opened) : QString();
}

void SummaryContent::set(const LessonSummary& summary, int chapter) {
    m_tally->setText(Copy::Lesson::summary({summary.send.correct, summary.send.total},
                                           {summary.words.correct, summary.words.total}));
    m_opened->setVisible(summary.opened.has_value());
    if (summary.opened) {
        LearnDrawing::setText(m_openedText, openedLine(summary));
    }
    const bool needing = !summary.opened && !summary.needs.empty();
    m_needsRow->setVisible(needing);
    if (needing) {
        const QString text = Copy::Lesson::keepPractising(names(summary.needs), chapter + 1);
        if (m_needs->text() != text) {
            m_needs->setText(text);
        }
        m_needsRow->layout()->setContentsMargins(0, summary.canPractise ? 2 : 0, 0, 0);
        m_practise->setVisible(summary.canPractise);
    }
}

bool SummaryContent::pressDefault() {
    if (!m_needsRow->isVisible() || m_practise->isHidden()) {
        return false;
    }
    m_practise->animateClick();
    return true;
}

} // namespace kestrune
