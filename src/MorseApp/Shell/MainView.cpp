/*
 * Fills the main window with the machine's layout and the current place's panel, and floats a
 * notice about failed saves over them. A new place from the navigator replaces the panel; a change
 * in a store or of the place leads to one function that reads the stores afresh and picks a single
 * sentence. The notice is then measured and centred again, as no layout manages it. It has to
 * exist before the subscriptions are made, since their callbacks write to it.
 */
#include "MorseApp/Shell/MainView.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/PlaceLayout.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The mark scales with the box height: in a box of 12 the bar runs from 3.24 above the centre to
// 0.72 below it, and the dot sits 2.88 below. The 0.6 inset keeps the circle's 1.1 pen, which
// reaches 0.55 outwards, inside the box.
void paintExclamationCircle(QPainter& painter, const QRectF& box, const QColor& color) {
    QPen pen(color, 1.1);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle = box.adjusted(0.6, 0.6, -0.6, -0.6);
    painter.drawEllipse(circle);
    const QPointF centre = box.center();
    const qreal h = box.height();
    painter.drawLine(QPointF(centre.x(), centre.y() - 0.27 * h),
                     QPointF(centre.x(), centre.y() + 0.06 * h));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(centre.x(), centre.y() + 0.24 * h), 0.75, 0.75);
}

} // namespace

SaveNotice::SaveNotice(QWidget* parent)
    : QWidget(parent) {
    // The font comes before the resize, since sizeHint measures with it.
    setFont(TypeScale::caption());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_sentence);
    resize(sizeHint());
    // An explicit hide keeps the notice hidden when its parent is shown, until say reveals it.
    hide();
}

// With no sentence the last text and tone are kept and only the visibility changes, so sentence()
// can return text while the notice is hidden. The widget is not resized here;
// MainView::placeNotice does that after the call.
void SaveNotice::say(const std::optional<QString>& sentence, Tone tone) {
    if (sentence && (*sentence != m_sentence || tone != m_tone)) {
        m_sentence = *sentence;
        m_tone = tone;
        setAccessibleName(m_sentence);
        updateGeometry();
        update();
    }
    setVisible(sentence.has_value());
}

QSize SaveNotice::sizeHint() const {
    const QFontMetrics metrics(font());
    // Room below for the shadow's offset and blur.
    const int sign = m_tone == Tone::warning ? iconSize + iconGap : 0;
    // With the warning sign the width is 24 + 17 plus the text; a quiet line leaves out the 17.
    // The 3 added to the height is taken off again in paintEvent and texts, so the three must
    // change together.
    return {paddingX * 2 + sign + metrics.horizontalAdvance(m_sentence),
            paddingY * 2 + std::max(metrics.height(), iconSize) + 3};
}

void SaveNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(0, 0, width(), height() - 3);
    const QPainterPath shape = Painting::continuousRect(capsule, capsule.height() / 2);
    QColor shadow = Theme::hairline(); // black
    shadow.setAlphaF(0.06f);
    Painting::paintShadow(painter, shape, shadow, 1, QPointF(0, 1));
    QColor fill = Theme::lightPalette().color(QPalette::Base); // white
    fill.setAlphaF(0.85f);
    painter.fillPath(shape, fill);

    const QColor secondary = Theme::secondaryLabel();
    if (m_tone == Tone::warning) {
        const qreal iconTop = (capsule.height() - iconSize) / 2;
        paintExclamationCircle(painter, QRectF(paddingX, iconTop, iconSize, iconSize), secondary);
    }
    painter.setPen(secondary);
    painter.setFont(font());
    // Drawing from texts() keeps the painted text and the reported text the same.
    for (const DrawnText& text : texts()) {
        painter.drawText(text.room, Qt::AlignVCenter | Qt::AlignLeft, text.text);
    }
}

std::vector<DrawnText> SaveNotice::texts() const {
    const int sign = m_tone == Tone::warning ? iconSize + iconGap : 0;
    const qreal capsuleHeight = height() - 3;
    return {
        DrawnText::placed(m_sentence, font(),
                          QRectF(paddingX + sign, 0, width() - 2 * paddingX - sign, capsuleHeight),
                          Qt::AlignVCenter | Qt::AlignLeft)};
}

// The layout is built from m_parts, not from the moved-from parameter, which relies on m_parts
// being declared before m_layout.
MainView::MainView(Collaborators collaborators, QWidget* parent)
    : QWidget(parent)
    , m_parts(std::move(collaborators))
    , m_layout(new PlaceLayout(m_parts.bridge, m_parts.still, this)) {
    setMinimumSize(m_parts.minimum);
    setAutoFillBackground(true);
    QPalette palette = Theme::lightPalette();
    palette.setColor(QPalette::Window, Theme::studio());
    // The tint of everything inside.
    palette.setColor(QPalette::Highlight, Theme::accent());
    palette.setColor(QPalette::Link, Theme::accent());
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_layout);

    if (m_parts.progress || m_parts.settings || m_parts.library || m_parts.drafts) {
        // Kept out of the layout so that it takes no room from the stage, and raised above it.
        // With no store m_notice stays null, which followStores and placeNotice check.
        m_notice = new SaveNotice(this);
        m_notice->raise();
    }
    m_place = m_parts.navigator.subscribe([this](const Place& place) { placeChanged(place); });
    // Each store's flag is heard at once, once the place shown is known.
    const auto follow = [this](auto) { followStores(); };
    // The callback ignores the value it is given: the sentence depends on all the stores, so each
    // signal makes followStores ask them again.
    if (m_parts.progress) {
        m_stores.push_back(m_parts.progress->followSavingFails(follow));
    }
    if (m_parts.settings) {
        m_stores.push_back(m_parts.settings->followSavingFails(follow));
    }
    if (m_parts.library) {
        m_stores.push_back(m_parts.library->followSavingFails(follow));
        m_stores.push_back(m_parts.library->followProblem(follow));
    }
    if (m_parts.drafts) {
        m_stores.push_back(m_parts.drafts->followSavingFails(follow));
    }
}

// The subscriptions are members, so they are destroyed before QWidget's destructor deletes the
// layout and the notice that their callbacks use.
MainView::~MainView() = default;

QWidget* MainView::panel() const {
    return m_layout->panel();
}

void MainView::placeChanged(const Place& place) {
    if (m_shown == place) {
        return;
    }
    // Recorded before the panel is built, so that the same place published meanwhile returns
    // above, and followStores below judges by the new place.
    m_shown = place;
    m_layout->setPanel(makePanel(place));
    followStores();
}

void MainView::followStores() {
    if (!m_notice) {
        return;
    }
    const bool inLibrary = m_shown && *m_shown == Place::makeLibrary();
    std::optional<QString> sentence;
    if (m_parts.readOnly) {
        // Every save fails by design: one quiet line says so from the start; only a Library
        // change the user just asked for, and that did not happen, is told as a failure.
        if (m_parts.library && !inLibrary && m_parts.library->problem()) {
            m_notice->say(LibraryController::problemText(m_parts.library->problem()));
        } else {
            // Also reached once the Library's problem has cleared, so the quiet line comes back.
            m_notice->say(SaveNotice::readOnlyText(), SaveNotice::Tone::quiet);
        }
        placeNotice();
        return;
    }
    // The order of the tests is the priority. If settings and drafts both fail, the settings
    // sentence shows, and the drafts one follows when settings recover. If no test holds, the
    // sentence stays empty and the notice is hidden.
    if (m_parts.progress && m_parts.progress->savingFails()) {
        sentence = SaveNotice::text();
    } else if (m_parts.settings && m_parts.settings->savingFails()) {
        sentence = SaveNotice::settingsText();
    } else if (m_parts.library && !inLibrary && m_parts.library->problem()) {
        sentence = LibraryController::problemText(m_parts.library->problem());
    } else if (m_parts.library && !inLibrary && m_parts.library->savingFails()) {
        sentence = SaveNotice::libraryText();
    } else if (m_parts.drafts && m_parts.drafts->savingFails()) {
        sentence = SaveNotice::draftsText();
    }
    m_notice->say(sentence);
    // Comes after say, because the size hint depends on the new sentence and tone.
    placeNotice();
}

// Only builds the panel; placeChanged puts it in the layout and records the place.
QWidget* MainView::makePanel(const Place& place) {
    return m_parts.places.makePanel(place);
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

void MainView::placeNotice() {
    if (!m_notice) {
        return;
    }
    const QSize size = m_notice->sizeHint();
    // A hint 300 wide in a view 560 wide gives x = 130.
    m_notice->setGeometry((width() - size.width()) / 2, saveNoticeTop, size.width(), size.height());
}

} // namespace kestrune
