/*
 * Builds the free-play column and keeps it in step with two sources: the instrument's state feeds
 * the readout and the text actions, the settings feed the key hint and the finishes. Changes to
 * the children's place, size or visibility, and the panel's own moves and resizes, all end in
 * reportFrames(), which measures the four parts again and passes the result to onPanelFrames.
 */
#include "MorseApp/Home/FreePlayPanel.h"

#include "MorseApp/Home/HomeInstrument.h"
#include "MorseApp/Kit/BottomBarLayout.h"
#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseApp/Kit/ReadoutView.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Kit/TextActions.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A spacer that takes its share of the free height but never less than `least`.
QSpacerItem* spacer(int least) {
    return new QSpacerItem(0, least, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
}

constexpr int readoutPadding = 48; // left and right
constexpr int barPadding = 28;     // left and right
constexpr int barBottom = 22;

} // namespace

FreePlayPanel::FreePlayPanel(HomeInstrument& instrument, SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_instrument(instrument)
    , m_store(store) {
    const AppSettings& settings = m_store.settings();
    m_readout = new ReadoutView(this);
    m_hint = new KeyHint(settings.instrument.keying, settings.binding, this);
    // The callback writes to the store and leaves the row alone; the settings subscription below
    // sets the selection from what is stored.
    m_finishes = new FinishRow(
        settings.finish,
        [this](const QString& id) { m_store.modify([&](AppSettings& s) { s.finish = id; }); },
        this);
    m_actions = new TextActions(QGuiApplication::clipboard(), liveScheduler(this), this);
    m_actions->onClear = [this] { m_instrument.clear(); };
    // Reads the instrument at the time of the call, so it needs no copy of the last published
    // text.
    m_actions->copyable = [this](TextActions::Copied kind) {
        return kind == TextActions::Copied::text ? m_instrument.state().value().text
                                                 : m_instrument.morse();
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacerItem(spacer(4));
    auto* readoutRow = new QHBoxLayout;
    readoutRow->setContentsMargins(readoutPadding, 0, readoutPadding, 0);
    readoutRow->addWidget(m_readout);
    column->addLayout(readoutRow);
    // Two spacers below the readout against one above it, so more of the free height falls below.
    // Together these two keep at least 10 points.
    column->addSpacerItem(spacer(10));
    column->addSpacerItem(spacer(0));
    auto* bar = new BottomBarLayout(chipsWidth);
    bar->setContentsMargins(barPadding, 0, barPadding, barBottom);
    column->addLayout(bar);
    bar->setControls(m_hint, m_finishes, m_actions);

    // The children must exist before either subscription is made, since the callbacks write to
    // them. The members holding the subscriptions are destroyed before QWidget deletes those
    // children.
    m_state = m_instrument.state().subscribe([this](const InstrumentState& state) {
        m_readout->setModel(state.text, state.current);
        m_actions->show({.hasText = !state.text.isEmpty(), .canClear = state.canClear});
    });
    m_settings = m_store.subscribe([this](const AppSettings& s) {
        m_hint->setModel(s.instrument.keying, s.binding);
        m_finishes->setSelected(s.finish);
    });

    // A part moves inside the panel when the bar rearranges itself (a wider label, another
    // keying mode), without the panel itself moving.
    for (QWidget* part :
         std::initializer_list<QWidget*>{m_readout, m_hint, m_finishes, m_actions}) {
        part->installEventFilter(this);
    }
}

FreePlayPanel::~FreePlayPanel() = default;

// Measured anew on each call; nothing is cached, so the frames fit the layout as it stands.
PanelFrames FreePlayPanel::panelFrames() const {
    PanelFrames frames;
    frames = merged(std::move(frames), panelFrame(PanelPart::readout, *m_readout));
    frames = merged(std::move(frames), panelFrame(PanelPart::hint, *m_hint));
    frames = merged(std::move(frames), panelFrame(PanelPart::finishes, *m_finishes));
    frames = merged(std::move(frames), panelFrame(PanelPart::actions, *m_actions));
    return frames;
}

bool FreePlayPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent: // shown or hidden itself, not with the window
    case QEvent::HideToParent:
        reportFrames();
        break;
    default:
        break;
    }
    // Reporting does not consume the event: the part still handles its own move or resize.
    return QWidget::eventFilter(watched, event);
}

void FreePlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reportFrames();
}

// A move of the whole panel leaves the children where they are inside it, so the event filter
// hears nothing and the panel has to report by itself.
void FreePlayPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reportFrames();
}

void FreePlayPanel::reportFrames() {
    if (onPanelFrames) {
        // Called through a copy, so that a callback which replaces or clears onPanelFrames does
        // not destroy the function while it runs.
        const PanelFramesAction report = onPanelFrames;
        report(panelFrames());
    }
}

} // namespace kestrune
