#pragma once

#include "MorseApp/Kit/PanelPart.h"

#include "MorseCore/Subscription.h"

#include <QWidget>

namespace kestrune {

class FinishRow;
class HomeInstrument;
class KeyHint;
class ReadoutView;
class SettingsStore;
class TextActions;

// The plain instrument panel: the decoded readout above the bar that holds the key hint, the
// finishes and the text actions. Follows the instrument's published text and code, and the
// settings' keying, key binding and finish, in place. Choosing a finish stores it in the
// settings. Main thread only; the instrument and the store outlive it.
class FreePlayPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int chipsWidth = 248;

    FreePlayPanel(HomeInstrument& instrument, SettingsStore& store, QWidget* parent = nullptr);
    ~FreePlayPanel() override;

    // Told the parts' frames whenever the panel is laid out anew.
    PanelFramesAction onPanelFrames;
    PanelFrames panelFrames() const;

    ReadoutView* readout() const { return m_readout; }
    KeyHint* hint() const { return m_hint; }
    FinishRow* finishes() const { return m_finishes; }
    TextActions* actions() const { return m_actions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    void moveEvent(class QMoveEvent* event) override;

private:
    void reportFrames();

    HomeInstrument& m_instrument;
    SettingsStore& m_store;
    ReadoutView* m_readout = nullptr;
    KeyHint* m_hint = nullptr;
    FinishRow* m_finishes = nullptr;
    TextActions* m_actions = nullptr;
    Subscription m_settings;
    Subscription m_state;
};

} // namespace kestrune
