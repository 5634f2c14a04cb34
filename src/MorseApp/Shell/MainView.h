#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseCore/Place.h"
#include "MorseCore/Subscription.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <optional>
#include <vector>

namespace kestrune {

class AppNavigator;
class DraftStore;
class LibraryStore;
class MachineBridge;
class SettingsStore;
class PlaceLayout;
class PlaceModules;
class ProgressStore;

// Tells the user that something cannot be saved: a small capsule with a warning sign, shown
// only while a store's saves fail (the learning record, the settings, the Library, the drafts)
// or a Library delete or undo did not happen; in a read-only run, a quiet line without the sign
// for the whole run. Main thread only.
class SaveNotice final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 6;
    static constexpr int iconSize = 12;
    static constexpr int iconGap = 5;

    static QString text() { return QStringLiteral("Progress can\u2019t be saved right now."); }
    static QString settingsText() {
        return QStringLiteral("Settings can\u2019t be saved right now.");
    }
    static QString libraryText() {
        return QStringLiteral("The Library can\u2019t be saved right now.");
    }
    static QString draftsText() {
        return QStringLiteral("Unsent drafts can\u2019t be saved right now.");
    }
    static QString readOnlyText() {
        return QStringLiteral("Opened read-only: nothing you change is saved.");
    }

    // A failure carries the warning sign; a state the user chose does not.
    enum class Tone { warning, quiet };

    explicit SaveNotice(QWidget* parent = nullptr);

    // Shows the sentence, or hides the notice for none.
    void say(const std::optional<QString>& sentence, Tone tone = Tone::warning);
    QString sentence() const { return m_sentence; }
    Tone tone() const { return m_tone; }

    QSize sizeHint() const override;

    // The sentence in the capsule.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    QString m_sentence = text();
    Tone m_tone = Tone::warning;
};

// The whole content of the main window: the machine's stage above the panel of the current
// place, and the save notice over the stage. A panel is built by the place's module when the
// place changes, never when the same place is published again. Main thread only; every
// collaborator outlives it.
class MainView final : public QWidget {
    Q_OBJECT

public:
    // The save notice's distance from the top edge (below the toolbar band).
    static constexpr int saveNoticeTop = 60;

    struct Collaborators {
        AppNavigator& navigator;
        MachineBridge& bridge;
        // Built on the same navigator.
        PlaceModules& places;
        ProgressStore* progress = nullptr;
        std::optional<QImage> still; // a picture of the machine instead of the live page
        QSize minimum{560, 600};
        // The other stores whose failures the save notice tells.
        SettingsStore* settings = nullptr;
        LibraryStore* library = nullptr;
        DraftStore* drafts = nullptr;
        // The data folder was opened read-only: the notice says so from the start.
        bool readOnly = false;
    };

    explicit MainView(Collaborators collaborators, QWidget* parent = nullptr);
    ~MainView() override;

    PlaceLayout* placeLayout() const { return m_layout; }
    QWidget* panel() const;
    // Null without any store.
    SaveNotice* saveNotice() const { return m_notice; }
    const std::optional<Place>& shownPlace() const { return m_shown; }

    // The panel of a place, new, from the place's module.
    QWidget* makePanel(const Place& place);

protected:
    void resizeEvent(class QResizeEvent* event) override;

private:
    void placeChanged(const Place& place);
    void placeNotice();
    // What the notice says now: the first store whose saves fail; the Library's only away from
    // the Library, whose panel says it itself.
    void followStores();

    Collaborators m_parts;
    PlaceLayout* m_layout;
    SaveNotice* m_notice = nullptr;
    std::optional<Place> m_shown;
    Subscription m_place;
    // The stores' saving flags and the Library's problem, each heard at once and on a change.
    std::vector<Subscription> m_stores;
};

} // namespace kestrune
