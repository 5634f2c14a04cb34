/*
 * Builds one chip per finish and, to their right, a label that the row paints itself. A click only
 * reports an identifier through the callback; the ring, the Tab stop and the label follow when the
 * owner calls setSelected. The row filters its chips' events: arrow keys move focus and the Tab
 * stop without choosing, and entering or leaving a chip changes the hovered identifier, which wins
 * over the chosen one in the label. Painting and texts() share one source, so the string drawn is
 * the string reported.
 */
#include "MorseApp/Kit/FinishRow.h"

#include "MorseWidgets/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSpacerItem>

#include <algorithm>
#include <iterator>

namespace kestrune {

FinishRow::FinishRow(QString selected, Choose choose, QWidget* parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
    , m_choose(std::move(choose)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const Finish& finish : Finish::all()) {
        auto* chip = new FinishChip(finish, finish.id == m_selected, m_swatches, this);
        // The chip lives inside the row, so the row outlives every call of this action.
        chip->setAction([this, id = finish.id] {
            if (m_choose) {
                // The local copy keeps the callable and its captures alive until the call returns,
                // whatever the call does to the member.
                const Choose choose = m_choose;
                choose(id);
            }
        });
        chip->installEventFilter(this);
        layout->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.push_back(chip);
    }
    const int labelHeight = QFontMetrics(TypeScale::system(labelFontSize)).height();
    // A layout puts no spacing next to a spacer, so the gap before the label is its own.
    layout->addSpacing(spacing);
    // The spacer reserves room and shows nothing; its geometry is where the label is painted.
    // Three chips at their size hint make the row 3 * 32 + 2 * 4 + 4 + 92 = 200 points wide, and
    // no name changes that.
    m_label = new QSpacerItem(labelWidth, labelHeight, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(m_label);
    updateTabStop();
}

void FinishRow::updateTabStop() {
    const auto chosen = std::ranges::find_if(
        m_chips, [this](const FinishChip* chip) { return chip->finish().id == m_selected; });
    if (!m_chips.empty()) {
        makeStop(chosen == m_chips.end() ? m_chips.front() : *chosen);
    }
}

void FinishRow::makeStop(FinishChip* stop) {
    // Looked up before `stop` gets its new policy, since afterwards the search could find `stop`
    // itself and lose the old place.
    const auto old = std::ranges::find_if(
        m_chips, [](const FinishChip* chip) { return (chip->focusPolicy() & Qt::TabFocus) != 0; });
    // Must come before setTabOrder, which ignores a widget whose policy is NoFocus; for the same
    // reason the old stop loses its policy only in the loop below.
    stop->setFocusPolicy(Qt::TabFocus);
    if (old != m_chips.end() && *old != stop) {
        QWidget::setTabOrder(*old, stop);
    }
    for (FinishChip* chip : m_chips) {
        if (chip != stop) {
            chip->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void FinishRow::setSelected(const QString& id) {
    if (id == m_selected) {
        return;
    }
    // Stored first, because updateTabStop and the label both read it.
    m_selected = id;
    for (FinishChip* chip : m_chips) {
        chip->setSelected(chip->finish().id == m_selected);
    }
    updateTabStop();
    update(labelRect());
}

QString FinishRow::shownName() const {
    const auto finish = Finish::named(m_hovered.value_or(m_selected));
    return finish ? finish->name : Finish::silver().name;
}

bool FinishRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        int step = 0;
        if (key.key() == Qt::Key_Left || key.key() == Qt::Key_Up) {
            // Only Left and Right swap in a right-to-left layout; Up is always one back and Down
            // one on in the table's order.
            step = rightToLeft && key.key() == Qt::Key_Left ? 1 : -1;
        } else if (key.key() == Qt::Key_Right || key.key() == Qt::Key_Down) {
            step = rightToLeft && key.key() == Qt::Key_Right ? -1 : 1;
        }
        const auto at = std::ranges::find(m_chips, watched);
        if (step != 0 && at != m_chips.end() && key.modifiers() == Qt::NoModifier) {
            // The ends do not wrap: Left on chip 0 gives index -1, so the focus stays, yet the key
            // is still consumed and does not reach the chip. An arrow with a modifier is left to
            // the chip.
            const auto index = (at - m_chips.begin()) + step;
            if (index >= 0 && index < std::ssize(m_chips)) {
                // The focused chip is the row's Tab stop, so Tab and Shift+Tab leave the row.
                FinishChip* next = m_chips[static_cast<std::size_t>(index)];
                makeStop(next);
                next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            }
            return true;
        }
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        for (const FinishChip* chip : m_chips) {
            if (chip != watched) {
                continue;
            }
            const QString& id = chip->finish().id;
            if (event->type() == QEvent::Enter) {
                m_hovered = id;
            } else if (m_hovered == id) {
                // Another chip may have been entered first; its hover stays.
                m_hovered.reset();
            }
            // Hover events are noted but not consumed, so the chip still handles its own Enter and
            // Leave.
            update(labelRect());
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QRect FinishRow::labelRect() const {
    return m_label->geometry();
}

void FinishRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Theme::secondaryLabel());
    for (const DrawnText& text : texts()) {
        painter.setFont(text.font);
        painter.drawText(text.room, Qt::AlignLeading | Qt::AlignVCenter, text.text);
    }
}

std::vector<DrawnText> FinishRow::texts() const {
    const QFont font = TypeScale::system(labelFontSize);
    const QRectF area(labelRect());
    const QString name = shownName();
    // A name exactly 92 points wide stands whole; one of 100 is cut to end in an ellipsis, with
    // the full name passed along beside it.
    const QString text =
        QFontMetricsF(font).horizontalAdvance(name) > area.width()
            ? QFontMetrics(font).elidedText(name, Qt::ElideRight, int(area.width()))
            : name;
    return {DrawnText::placed(text, font, area, Qt::AlignLeft | Qt::AlignVCenter, name)};
}

} // namespace kestrune
