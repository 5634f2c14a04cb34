#pragma once

#include "MorseCore/Pillar.h"
#include "MorseWidgets/SegmentedPicker.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kestrune {

// The main window's toolbar: a transparent row over the top of the window's content, so that
// the stage runs on underneath it. Home on the leading side, the three pillars centred as one
// group, Library, Reset View and Settings on the trailing side. While navigation is hidden
// (during onboarding) only Reset View and Settings remain, with the application's title in
// the middle. Only its controls take the mouse; the stage below gets the rest. Tab reaches the
// controls in the order they stand, the pillars as one stop (the arrows go along them, as in any
// group of choices), and the focused one shows the focus ring; a click leaves the focus where it
// was. Main thread only.
class MainToolbar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 52;
    static constexpr int margin = 12; // from the window's sides
    static constexpr int gap = 8;     // between neighbouring controls
    static constexpr int buttonWidth = 34;
    static constexpr int buttonHeight = 28;
    static constexpr int segmentPadding = 14; // on each side of a segment's title
    static constexpr int iconSize = 16;

    // Identifiers of the toolbar's entries, in order.
    static constexpr const char* homeItem = "home";
    static constexpr const char* pillarsItem = "pillars";
    static constexpr const char* libraryItem = "library";
    static constexpr const char* resetItem = "resetView";
    static constexpr const char* settingsItem = "settings";
    static constexpr const char* flexibleSpace = "flexibleSpace";

    enum class Button { home, library, resetView, settings };

    explicit MainToolbar(QWidget* parent = nullptr);
    ~MainToolbar() override;

    // The entries for a navigation flag: seven with navigation, three without.
    static QStringList identifiers(bool navigation);
    // The entries shown now.
    QStringList items() const { return identifiers(m_navigation); }

    bool navigation() const { return m_navigation; }
    void setNavigation(bool shown);

    // The pillar shown as selected; none clears the group.
    void select(std::optional<Pillar> pillar);
    std::optional<Pillar> selected() const;

    QAbstractButton* button(Button which) const;
    QAbstractButton* segment(Pillar pillar) const;
    QWidget* pillars() const { return m_pillars; }
    QLabel* title() const { return m_title; }

    // Told the segment's index when a pillar segment is clicked (the group already shows it).
    std::function<void(int index)> onPillarClicked;
    std::function<void()> onHome;
    std::function<void()> onLibrary;
    std::function<void()> onResetView;
    std::function<void()> onSettings;

protected:
    void resizeEvent(class QResizeEvent* event) override;

private:
    void arrange();

    bool m_navigation = true;
    QAbstractButton* m_home;
    QAbstractButton* m_library;
    QAbstractButton* m_reset;
    QAbstractButton* m_settings;
    SegmentedPicker* m_pillars;
    QLabel* m_title;
};

} // namespace kestrune
