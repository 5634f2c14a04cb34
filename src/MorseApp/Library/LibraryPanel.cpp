#include "MorseApp/Library/LibraryPanel.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseApp/Kit/Theme.h"
#include "MorseCore/MorseTable.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kestrune {

namespace {

// One face per character of `text` that has a code.
std::vector<GlyphFace> facesOf(const QString& text) {
    std::vector<GlyphFace> faces;
    for (const QChar character : text) {
        if (const auto code = MorseTable::code(QString(character))) {
            faces.push_back({QString(character), *code});
        }
    }
    return faces;
}

// The detail's tape, often longer than the detail is wide: it runs at its own length and
// scrolls sideways, by the scroll bar, the wheel or by dragging the paper. Only as high as the
// tape, and the bar while there is something to scroll.
class TapeScroll final : public QScrollArea {
public:
    explicit TapeScroll(BleedingTape* tape, QWidget* parent = nullptr)
        : QScrollArea(parent)
        , m_tape(tape) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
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
        tape->installEventFilter(this);
        fit();
    }

    // After the tape changed: its whole length, from its start.
    void refit() {
        m_tape->setMinimumWidth(m_tape->sizeHint().width());
        horizontalScrollBar()->setValue(0);
        fit();
    }

    QSize sizeHint() const override { return {m_tape->sizeHint().width(), height()}; }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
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
            if (press->button() == Qt::LeftButton && bar->maximum() > 0) {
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
                bar->setValue(m_dragValue -
                              int(std::lround(move->globalPosition().x() - *m_dragFrom)));
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (m_dragFrom) {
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
            const int along = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                               : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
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
    void fit() {
        const int tape = m_tape->sizeHint().height();
        const bool scrolls = m_tape->minimumWidth() > width();
        const int height = tape + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
        if (this->height() != height || minimumHeight() != height) {
            setFixedHeight(height);
        }
    }

    BleedingTape* m_tape;
    std::optional<double> m_dragFrom;
    int m_dragValue = 0;
};

void setSecondary(QLabel* label, const QFont& font) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    label->setPalette(palette);
}

// A tape drawn at a fixed opacity, hidden from screen readers.
class FaintTape final : public QWidget {
public:
    FaintTape(BleedingTapeModel model, qreal opacity, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_model(std::move(model))
        , m_opacity(opacity) {
        setSizePolicy(BleedingTape::sizing);
        setFixedHeight(BleedingTape(m_model).sizeHint().height());
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        BleedingTape::paint(painter, QSizeF(size()), m_model);
    }

private:
    BleedingTapeModel m_model;
    qreal m_opacity;
};

// Holds the text view exactly as high as the whole lines that fit.
class TextArea final : public QWidget {
public:
    TextArea(QTextEdit* text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text) {
        m_text->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(qCeil(LibraryItemView::lineHeight()));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const qreal h = LibraryItemView::textHeight(LibraryItemView::lineHeight(), height());
        m_text->setGeometry(0, 0, width(), qRound(h));
    }

private:
    QTextEdit* m_text;
};

QLabel* symbolLabel(LibrarySymbols::Symbol symbol, qreal side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(LibrarySymbols::pixmap(symbol, side, Theme::secondaryLabel(), 2));
    label->setFixedSize(qCeil(side), qCeil(side));
    label->setScaledContents(true);
    return label;
}

} // namespace

// ---- words

QString LibraryWords::kind(LibraryKind kind) {
    return kind == LibraryKind::transcript ? QStringLiteral("Transcript")
                                           : QStringLiteral("Message");
}

QString LibraryWords::source(LibrarySource source) {
    switch (source) {
    case LibrarySource::keyed:
        return QStringLiteral("Keyed");
    case LibrarySource::typed:
        return QStringLiteral("Typed");
    case LibrarySource::mixed:
        return QStringLiteral("Keyed and typed");
    case LibrarySource::welcome:
        return QStringLiteral("Your first message");
    case LibrarySource::microphone:
        return QStringLiteral("From the microphone");
    case LibrarySource::thisMac:
        return QStringLiteral("From this computer");
    case LibrarySource::file:
        return QStringLiteral("From an audio file");
    case LibrarySource::pasted:
        return QStringLiteral("From pasted Morse");
    }
    return {};
}

QString LibraryWords::rowDate(const QDateTime& created) {
    return QLocale().toString(created.toLocalTime().date(), QStringLiteral("d MMM"));
}

QString LibraryWords::dateTime(const QDateTime& created) {
    const QDateTime local = created.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString LibraryWords::rowValue(const LibraryRow& row) {
    return kind(row.kind) + QStringLiteral(", ") + dateTime(row.created);
}

// ---- symbol button

SymbolButton::SymbolButton(LibrarySymbols::Symbol symbol, const QString& name, QWidget* parent)
    : QuietButton(QString(), parent)
    , m_symbol(symbol) {
    setToolTip(name);
    setAccessibleName(name);
}

QSize SymbolButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {qCeil(symbolSize) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? pressedOpacity : 1);
    const QRectF bounds = rect();
    if (const qreal fill = fillOpacity(); fill > 0) {
        painter.fillPath(Painting::continuousRect(bounds, bounds.height() / 2),
                         QColor::fromRgbF(0, 0, 0, fill));
    }
    if (isWorking()) {
        paintSpinner(painter);
        return;
    }
    const QRectF box(bounds.center().x() - symbolSize / 2, bounds.center().y() - symbolSize / 2,
                     symbolSize, symbolSize);
    LibrarySymbols::paint(painter, box, m_symbol,
                          isEnabled() ? Theme::label() : Theme::tertiaryLabel());
}

// ---- list model

void LibraryListModel::setRows(const std::vector<LibraryRow>& rows) {
    if (rows == m_rows) {
        return;
    }
    const bool sameIds =
        rows.size() == m_rows.size() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(),
                   [](const LibraryRow& a, const LibraryRow& b) { return a.id == b.id; });
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] != m_rows[k]) {
            m_rows[k] = rows[k];
            const QModelIndex changed = index(static_cast<int>(k));
            emit dataChanged(changed, changed);
        }
    }
}

QModelIndex LibraryListModel::indexOf(QUuid id) const {
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        if (m_rows[k].id == id) {
            return index(static_cast<int>(k));
        }
    }
    return {};
}

int LibraryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const LibraryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case Qt::ToolTipRole:
        return row.readable ? row.preview : LibraryText::newer;
    case Qt::AccessibleDescriptionRole:
        return LibraryWords::rowValue(row);
    case rowRole:
        return QVariant::fromValue(static_cast<const void*>(&row));
    default:
        return {};
    }
}

// ---- row delegate

LibrarySymbols::Symbol LibraryRowDelegate::symbol(const LibraryRow& row) {
    if (!row.readable) {
        return LibrarySymbols::Symbol::unreadable;
    }
    return row.kind == LibraryKind::transcript ? LibrarySymbols::Symbol::transcript
                                               : LibrarySymbols::Symbol::message;
}

QFont LibraryRowDelegate::nameFont() {
    return TypeScale::system(13, QFont::DemiBold);
}

QString LibraryRowDelegate::shownName(const QString& name, qreal width) {
    return QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, width);
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics name(nameFont());
    const QFontMetrics caption(TypeScale::caption());
    const int height = name.height() + 2 + caption.height() + 4 * padding;
    return {option.rect.width(), std::max(minimumHeight, height)};
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* row =
        static_cast<const LibraryRow*>(index.data(LibraryListModel::rowRole).value<const void*>());
    if (!row) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QRectF bounds = QRectF(option.rect).adjusted(4, 1, -4, -1);
    if (selected) {
        painter->fillPath(Painting::continuousRect(bounds, 6), Theme::accent());
    }
    const QColor primary = selected ? QColor(Qt::white) : Theme::label();
    const QColor secondary = selected ? QColor::fromRgbF(1, 1, 1, 0.8f) : Theme::secondaryLabel();
    const QRectF inner =
        bounds.adjusted(horizontalPadding, 2 * padding, -horizontalPadding, -2 * padding);

    const QFont font = nameFont();
    const QFontMetricsF nameMetrics(font);
    const QFont captionFont = TypeScale::caption();
    const QFontMetricsF captionMetrics(captionFont);
    const qreal total = nameMetrics.height() + 2 + captionMetrics.height();
    const qreal top = inner.top() + std::max<qreal>(0, (inner.height() - total) / 2);

    painter->setFont(font);
    painter->setPen(primary);
    const QString name = shownName(row->name, inner.width());
    painter->drawText(QRectF(inner.left(), top, inner.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    const qreal captionTop = top + nameMetrics.height() + 2;
    const qreal iconSide = 9.5;
    LibrarySymbols::paint(*painter,
                          QRectF(inner.left(),
                                 captionTop + (captionMetrics.height() - iconSide) / 2, iconSide,
                                 iconSide),
                          symbol(*row), secondary);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    const QRectF dateBox(inner.left() + iconSide + 4, captionTop, inner.width() - iconSide - 4,
                         captionMetrics.height());
    painter->drawText(dateBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      captionMetrics.elidedText(LibraryWords::rowDate(row->created), Qt::ElideRight,
                                                dateBox.width()));
    painter->restore();
}

// ---- list

LibraryList::LibraryList(QWidget* parent)
    : GlassSheet(14, parent)
    , m_view(new QListView(this))
    , m_model(new LibraryListModel(this)) {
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2 + 4, 4, 2 + 4);
    layout->addWidget(m_view);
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

void LibraryList::setRows(const std::vector<LibraryRow>& rows, std::optional<QUuid> selected) {
    m_following = true;
    m_model->setRows(rows);
    m_following = false;
    showSelection(selected);
}

void LibraryList::showSelection(std::optional<QUuid> selected) {
    const QModelIndex index = selected ? m_model->indexOf(*selected) : QModelIndex();
    QItemSelectionModel* selection = m_view->selectionModel();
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

// ---- name field

NameField::NameField(QWidget* parent)
    : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("Name"));
    setAccessibleName(QStringLiteral("Name"));
    setFont(TypeScale::system(15, QFont::DemiBold));
    setFrame(false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onEdit) {
            onEdit(m_id, text);
        }
    });
    // Return and the loss of focus both end the edit.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (onCommit) {
            onCommit();
        }
    });
}

void NameField::show(QUuid id, const QString& name, std::optional<QString> draft, bool enabled) {
    if (id != m_id) {
        // Another item: a new field, as far as focus goes.
        m_id = id;
        if (hasFocus()) {
            clearFocus();
        }
    }
    const QString shown = draft.value_or(name);
    if (text() != shown) {
        setText(shown);
        setCursorPosition(0);
    }
    setEnabled(enabled);
}

// ---- detail

qreal LibraryItemView::lineHeight() {
    static const qreal height = QFontMetricsF(TypeScale::system(15)).lineSpacing();
    return height;
}

qreal LibraryItemView::textHeight(qreal line, qreal offered) {
    const qreal lines = std::floor((offered + lineSpacing) / (line + lineSpacing));
    const qreal h = lines * (line + lineSpacing) - lineSpacing;
    if (std::isnan(h) || h < line) {
        return line;
    }
    return h;
}

LibraryItemView::LibraryItemView(QWidget* parent)
    : GlassSheet(cornerRadius, parent)
    , m_pages(new QStackedLayout)
    , m_faint(new QWidget)
    , m_content(new QWidget)
    , m_name(new NameField)
    , m_subtitle(new QLabel)
    , m_textArea(nullptr)
    , m_text(new QTextEdit)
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
        new FaintTape(BleedingTapeModel{.faces = facesOf(QStringLiteral("73")),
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
    setSecondary(m_subtitle, TypeScale::caption());
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_subtitle);

    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(TypeScale::system(15));
    // Selectable by mouse only: a keyboard cursor would blink, a timer running at rest.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setFocusPolicy(Qt::ClickFocus);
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
    noticeLayout->addWidget(symbolLabel(LibrarySymbols::Symbol::unreadable, 15, m_notice), 0,
                            Qt::AlignVCenter);
    auto* noticeText = new QLabel(LibraryText::newer, m_notice);
    setSecondary(noticeText, TypeScale::body());
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText, 1);
    column->addSpacing(8);
    column->addWidget(m_notice);
    column->addStretch(0);
    m_pages->addWidget(m_content);
    m_pages->setCurrentWidget(m_faint);
}

void LibraryItemView::show(const std::optional<LibraryDetail>& detail,
                           const std::optional<LibraryController::NameDraft>& draft) {
    if (!detail) {
        m_detail.reset();
        m_pages->setCurrentWidget(m_faint);
        return;
    }
    std::optional<QString> shownDraft;
    if (draft && draft->id == detail->id) {
        shownDraft = draft->text;
    }
    m_name->show(detail->id, detail->name, shownDraft, detail->readable);
    if (detail != m_detail) {
        m_subtitle->setText(LibraryWords::dateTime(detail->created) + QStringLiteral(" · ") +
                            LibraryWords::source(detail->source));
        if (!m_detail || m_detail->id != detail->id || m_detail->text != detail->text) {
            m_text->setPlainText(detail->text);
            QTextCursor cursor(m_text->document());
            cursor.select(QTextCursor::Document);
            QTextBlockFormat format;
            format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
            cursor.mergeBlockFormat(format);
            m_text->moveCursor(QTextCursor::Start);
        }
        BleedingTapeModel tape = m_tape->model();
        tape.faces = detail->faces;
        m_tape->setModel(std::move(tape));
        static_cast<TapeScroll*>(m_tapeScroll)->refit();
        m_textArea->setVisible(detail->readable);
        m_strip->setVisible(detail->readable);
        m_notice->setVisible(!detail->readable);
        m_detail = detail;
    }
    m_pages->setCurrentWidget(m_content);
}

// ---- empty

LibraryEmpty::LibraryEmpty(QWidget* parent)
    : GlassSheet(14, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // The tape on its plate, with 6 points around the plate, 236 points in all.
    auto* holder = new QWidget;
    holder->setFixedWidth(tapeWidth);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(6, 6, 6, 6);
    auto* plate = new Plate(10);
    holderLayout->addWidget(plate);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    auto* tape = new BleedingTape(BleedingTapeModel{.faces = facesOf(QStringLiteral("73")),
                                                    .unit = 5,
                                                    .minSlot = 44,
                                                    .gapUnits = 3,
                                                    .letterFont = TypeScale::illustration(),
                                                    .letterHeight = 40,
                                                    .printsLabels = false,
                                                    .paperHeight = 24,
                                                    .anchor = 0.5,
                                                    .inset = 0});
    tape->setAccessibleName(QString());
    plateLayout->addWidget(tape);
    row->addWidget(holder, 0, Qt::AlignVCenter);

    auto* texts = new QWidget;
    texts->setMaximumWidth(textWidth);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(LibraryText::emptyTitle);
    title->setFont(TypeScale::title());
    title->setWordWrap(true);
    auto* hint = new QLabel(LibraryText::emptyHint);
    setSecondary(hint, TypeScale::body());
    hint->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(hint);
    row->addWidget(texts, 0, Qt::AlignVCenter | Qt::AlignLeft);
    row->addStretch(1);
}

// ---- panel

LibraryPanel::LibraryPanel(LibraryActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions_(std::move(actions))
    , m_savingRow(new QWidget)
    , m_saving(new QLabel)
    , m_undo(new QWidget)
    , m_undoButton(new QuietButton(QStringLiteral("Undo")))
    , m_actions(new QWidget)
    , m_replay(new InkButton(QStringLiteral("Replay")))
    , m_replayGap(new QWidget)
    , m_copyText(new QuietButton(QStringLiteral("Copy Text")))
    , m_copyMorse(new QuietButton(QStringLiteral("Copy Morse")))
    , m_delete(new SymbolButton(LibrarySymbols::Symbol::trash, QStringLiteral("Delete")))
    , m_share(new SymbolButton(LibrarySymbols::Symbol::share, QStringLiteral("Share")))
    , m_body(new QStackedLayout)
    , m_content(new QWidget)
    , m_list(new LibraryList)
    , m_detail(new LibraryItemView)
    , m_empty(new LibraryEmpty) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    // The sheets' shadows stand in part of the insets.
    const QMargins insets = panelInsets();
    column->setContentsMargins(insets.left() - GlassSheet::shadowMargins.left(), insets.top(),
                               insets.right() - GlassSheet::shadowMargins.right(),
                               insets.bottom() - GlassSheet::shadowMargins.bottom() + 8);
    column->setSpacing(10 - GlassSheet::shadowMargins.top());

    auto* titleRow = new QWidget;
    titleRow->setFixedHeight(titleHeight);
    auto* title = new QHBoxLayout(titleRow);
    title->setContentsMargins(GlassSheet::shadowMargins.left(), 0,
                              GlassSheet::shadowMargins.right(), 0);
    title->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Library"));
    heading->setFont(TypeScale::bodyEmphasis());
    title->addWidget(heading);

    setSecondary(m_saving, TypeScale::caption());
    m_saving->setText(LibraryText::cannotSave);
    auto* savingLayout = new QHBoxLayout(m_savingRow);
    savingLayout->setContentsMargins(0, 0, 0, 0);
    savingLayout->setSpacing(4);
    savingLayout->addWidget(symbolLabel(LibrarySymbols::Symbol::unreadable, 11, m_savingRow));
    savingLayout->addWidget(m_saving);
    title->addWidget(m_savingRow);

    auto* undoLayout = new QHBoxLayout(m_undo);
    undoLayout->setContentsMargins(0, 0, 0, 0);
    undoLayout->setSpacing(2);
    auto* moved = new QLabel(LibraryText::movedToTrash);
    setSecondary(moved, TypeScale::caption());
    undoLayout->addWidget(moved);
    undoLayout->addWidget(m_undoButton);
    m_undo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title->addWidget(m_undo);
    title->addStretch(1);

    auto* actionLayout = new QHBoxLayout(m_actions);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(2);
    m_replay->setFocusPolicy(Qt::NoFocus);
    actionLayout->addWidget(m_replay);
    m_replayGap->setFixedWidth(6);
    actionLayout->addWidget(m_replayGap);
    actionLayout->addWidget(m_copyText);
    actionLayout->addWidget(m_copyMorse);
    actionLayout->addWidget(m_delete);
    actionLayout->addWidget(m_share);
    m_actions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title->addWidget(m_actions);
    column->addWidget(titleRow);

    auto* contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(12 - GlassSheet::shadowMargins.left() -
                           GlassSheet::shadowMargins.right());
    contentRow->addWidget(m_list);
    contentRow->addWidget(m_detail, 1);
    // In the column before it takes its pages, which it would otherwise show as windows.
    column->addLayout(m_body, 1);
    m_body->addWidget(m_content);
    m_body->addWidget(m_empty);

    const auto call = [](const std::function<void()>& action) {
        return [&action] {
            if (action) {
                action();
            }
        };
    };
    connect(m_undoButton, &QAbstractButton::clicked, this, call(m_actions_.onUndo));
    connect(m_copyText, &QAbstractButton::clicked, this, call(m_actions_.onCopyText));
    connect(m_copyMorse, &QAbstractButton::clicked, this, call(m_actions_.onCopyMorse));
    connect(m_delete, &QAbstractButton::clicked, this, call(m_actions_.onDelete));
    connect(m_replay, &QAbstractButton::clicked, this, [this] {
        const std::function<void()>& action =
            m_model.replaying ? m_actions_.onStop : m_actions_.onReplay;
        if (action) {
            action();
        }
    });
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        if (m_actions_.onShare) {
            m_actions_.onShare(m_share);
        }
    });
    m_list->onSelect = [this](std::optional<QUuid> id) {
        if (m_actions_.onSelect) {
            m_actions_.onSelect(id);
        }
    };
    m_detail->nameField()->onEdit = [this](QUuid id, const QString& text) {
        if (m_actions_.onNameEdit) {
            m_actions_.onNameEdit(id, text);
        }
    };
    m_detail->nameField()->onCommit = [this] {
        if (m_actions_.onNameCommit) {
            m_actions_.onNameCommit();
        }
    };
    refresh();
}

void LibraryPanel::setModel(const LibraryModel& model) {
    if (model == m_model) {
        return;
    }
    m_model = model;
    refresh();
}

void LibraryPanel::setNameDraft(const std::optional<LibraryController::NameDraft>& draft) {
    if (draft == m_draft) {
        return;
    }
    m_draft = draft;
    m_detail->show(m_model.detail, m_draft);
}

void LibraryPanel::setSavingFails(bool savingFails) {
    if (savingFails == m_savingFails) {
        return;
    }
    m_savingFails = savingFails;
    refresh();
}

void LibraryPanel::setProblem(const std::optional<QString>& problem) {
    if (problem == m_problem) {
        return;
    }
    m_problem = problem;
    refresh();
}

void LibraryPanel::setShare(bool available, bool working, bool busy) {
    m_shareAvailable = available;
    m_shareWorking = working;
    m_shareBusy = busy;
    refresh();
}

void LibraryPanel::refresh() {
    // A delete or undo that just failed is said before a lasting failure to save.
    const bool notice = m_savingFails || m_problem;
    m_saving->setText(m_problem.value_or(LibraryText::cannotSave));
    m_savingRow->setVisible(notice);
    m_undo->setVisible(!notice && m_model.canUndoDelete);

    const std::optional<LibraryDetail>& detail = m_model.detail;
    m_actions->setVisible(detail.has_value());
    const bool readable = detail && detail->readable;
    m_replay->setVisible(readable);
    m_replay->setText(m_model.replaying ? QStringLiteral("Stop") : QStringLiteral("Replay"));
    m_replayGap->setVisible(readable);
    m_copyText->setVisible(readable);
    m_copyMorse->setVisible(readable);
    m_share->setVisible(readable);
    m_share->setEnabled(m_shareAvailable && !m_model.replaying && !m_shareBusy);
    m_share->setWorking(m_shareWorking);

    if (m_model.rows.empty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_content);
    }
    m_list->setRows(m_model.rows, m_model.selected);
    m_detail->show(m_model.detail, m_draft);
}

} // namespace kestrune
