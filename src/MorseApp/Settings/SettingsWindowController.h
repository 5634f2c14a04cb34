#pragma once

#include "MorseApp/Settings/RecorderButton.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;

namespace kestrune {

class KeyRecorder;
class SettingsStore;
class SettingsView;
class UpdatesModel;

// The Settings window: a bar of tabs under the title, General first, then Type Anywhere when the
// application has it, and the chosen tab's page below. The window is titled and closable only,
// always light, and exactly as large as the chosen page; closing it only hides it and ends any
// key capture, and it shows again as it was, on the tab it last showed. Its frame is kept in the
// user's settings under the autosave name, when it closes and when the window goes at quit.
// Main thread only; the store and the recorder outlive it.
class SettingsWindowController final : public QWidget {
    Q_OBJECT

public:
    enum class Tab { general = 0, typeAnywhere = 1 };

    // A tab that another part of the application brings: its page, which the window takes
    // over, and its picture for the bar.
    struct Page {
        QWidget* content = nullptr;
        QIcon icon;
    };

    struct Parts {
        SettingsStore& store;
        KeyRecorder& recorder;
        // The Type Anywhere tab; without it the window has General only.
        std::optional<Page> typeAnywhere;
        // Where the frame is kept between runs; none keeps nothing.
        std::optional<QString> autosaveName;
        // How keys are named; none names them by the current keyboard layout.
        RecorderButton::KeyNamer keyNames;
        // The updates section of the General tab; none for a copy that does not update itself.
        UpdatesModel* updates = nullptr;
    };

    static constexpr int barHeight = 58; // points
    static constexpr int tabWidth = 84;  // points, each tab's button
    static constexpr int tabHeight = 50;
    static constexpr int iconSide = 20; // points
    static constexpr int typeAnywhereIconSide = 18;

    // "General" and "Type Anywhere".
    static QString label(Tab tab);

    explicit SettingsWindowController(Parts parts, QWidget* parent = nullptr);
    ~SettingsWindowController() override;

    // Shows the tab, when the window has it, and fits the window to its page.
    void select(Tab tab);
    // The tab `step` places along the bar from the chosen one, round the ends.
    void selectNext(int step);
    Tab selectedTab() const { return m_selected; }
    // The tabs in the order of the bar.
    const std::vector<Tab>& shownTabs() const { return m_shownTabs; }
    QAbstractButton* tabButton(Tab tab) const;
    QWidget* page(Tab tab) const;
    SettingsView* general() const { return m_general; }
    KeyRecorder& recorder() const { return m_recorder; }

    // Keeps the frame under the autosave name, once the window has been shown.
    void saveFrame() const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void hideEvent(class QHideEvent* event) override;
    void showEvent(class QShowEvent* event) override;

private:
    struct Entry {
        Tab tab;
        QAbstractButton* button;
        QWidget* page;
    };
    const Entry* entry(Tab tab) const;
    // A tab clicked with the mouse: chosen, and the focus kept off the tab it replaces.
    void choose(Tab tab);
    // Whether the focus on `focus` is on the bar or in a page other than `tab`'s.
    bool leavesWith(const QWidget* focus, Tab tab) const;
    // Whether `focus` lies in a page other than `tab`'s.
    bool inAnotherPage(const QWidget* focus, Tab tab) const;
    // The shown page's first control takes the focus.
    void focusFirstControl();
    void restoreFrame();

    KeyRecorder& m_recorder;
    std::optional<QString> m_autosaveName;
    SettingsView* m_general = nullptr;
    std::vector<Entry> m_entries;
    std::vector<Tab> m_shownTabs;
    Tab m_selected = Tab::general;
    bool m_shown = false;
};

} // namespace kestrune
