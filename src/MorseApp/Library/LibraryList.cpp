/*
 * Wraps a list view in a glass sheet and keeps its selection in step with an owner outside. Rows
 * and the selected id come in through setRows(), which updates the model first and then the
 * selection. Choices made in the view go out through onSelect. Both paths change the same
 * selection model, so m_following is raised while the owner's state is applied and keeps it from
 * being reported back as a choice.
 */
#include "MorseApp/Library/LibraryList.h"

#include "MorseApp/Library/LibraryListModel.h"
#include "MorseApp/Library/LibraryRowDelegate.h"

#include <QEvent>
#include <QListView>
#include <QVBoxLayout>

namespace kestrune {

std::vector<DrawnText> LibraryList::texts() const {
    std::vector<DrawnText> texts;
    const QRect shown = m_view->viewport()->rect();
    // visualRect() answers in the viewport's coordinates, while callers get the sheet's. With the
    // viewport at (8, 10), a box at y 40 comes out at y 50. Rows scrolled out of view are skipped
    // below.
    const QPointF at = m_view->viewport()->mapTo(this, QPoint(0, 0));
    for (std::size_t k = 0; k < m_model->rows().size(); ++k) {
        const QRect row = m_view->visualRect(m_model->index(int(k), 0));
        if (!row.intersects(shown)) {
            continue;
        }
        for (DrawnText text : LibraryRowDelegate::texts(m_model->rows()[k], QRectF(row))) {
            text.box.translate(at);
            text.room.translate(at);
            texts.push_back(text);
        }
    }
    return texts;
}

LibraryList::LibraryList(QWidget* parent)
    : GlassSheet(14, parent)
    , m_view(new QListView(this))
    , m_model(new LibraryListModel(this)) {
    // The sheet's shadow is drawn within the widget, so its margins come on top of the 220 points.
    setFixedWidth(width + shadowMargins.left() + shadowMargins.right());
    m_view->setModel(m_model);
    m_view->setItemDelegate(new LibraryRowDelegate(m_view));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setUniformItemSizes(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_view->setAccessibleName(QStringLiteral("Library"));
    m_view->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2 + 4, 4, 2 + 4);
    layout->addWidget(m_view);
    // Connected after setModel(), because the view gets a new selection model there and a
    // connection to the earlier one would hear nothing.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_following || !onSelect) {
                    return;
                }
                if (current.isValid()) {
                    onSelect(m_model->rows()[static_cast<std::size_t>(current.row())].id);
                } else {
                    onSelect(std::nullopt);
                }
            });
}

bool LibraryList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        setFocusRingShown(event->type() == QEvent::FocusIn);
    }
    // The focus change is only observed: the event still goes on to the view.
    return GlassSheet::eventFilter(watched, event);
}

void LibraryList::setRows(const std::vector<LibraryRow>& rows, std::optional<QUuid> selected) {
    // Changing the rows can disturb the current index, and that must not reach onSelect as a
    // choice.
    m_following = true;
    m_model->setRows(rows);
    m_following = false;
    showSelection(selected);
}

void LibraryList::showSelection(std::optional<QUuid> selected) {
    // An id that is not among the rows gives an invalid index, and so clears the selection just as
    // no id does.
    const QModelIndex index = selected ? m_model->indexOf(*selected) : QModelIndex();
    QItemSelectionModel* selection = m_view->selectionModel();
    // Returning early also skips scrollTo(), so an unchanged selection does not pull the list back
    // from where it was scrolled. The second test catches a current row that is not selected, and
    // a selection left without a current row.
    if (selection->currentIndex() == index && (index.isValid() == selection->hasSelection())) {
        return;
    }
    m_following = true;
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(index);
    } else {
        selection->clear();
    }
    m_following = false;
}

} // namespace kestrune
