#pragma once

#include "MorseCore/Place.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestrune {

class SegmentedPicker;

// The Learn tab's frame: a switch between its four screens above the screen itself. Main thread
// only.
class LearnPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int switchHeight = 28;
    static constexpr int spacing = 10;

    // `content` is the screen of `tab`; one that draws to the panel's edges itself (the course map
    // runs its tape from edge to edge) `bleeds`, others keep the panel's side insets.
    LearnPanel(LearnTab tab, QWidget* content, bool bleeds, QWidget* parent = nullptr);

    // Called when the learner picks another screen.
    std::function<void(LearnTab)> onTab;

    LearnTab tab() const { return m_tab; }
    QWidget* content() const { return m_content; }
    SegmentedPicker* picker() const { return m_picker; }

    static QString title(LearnTab tab);

private:
    LearnTab m_tab;
    SegmentedPicker* m_picker = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace kestrune
