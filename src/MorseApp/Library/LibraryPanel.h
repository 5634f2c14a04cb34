#pragma once

#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Library/LibraryModel.h"

#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace kestrune {

class InkButton;
class LibraryEmpty;
class LibraryItemView;
class LibraryList;
class SymbolButton;

// What the Library panel's controls call; an empty action does nothing.
struct LibraryActions {
    std::function<void(std::optional<QUuid>)> onSelect;
    std::function<void()> onReplay;
    std::function<void()> onStop;
    std::function<void(QUuid, const QString&)> onNameEdit;
    std::function<void()> onNameCommit;
    std::function<void()> onDelete;
    std::function<void()> onUndo;
    std::function<void()> onCopyText;
    std::function<void()> onCopyMorse;
    std::function<void(QWidget* anchor)> onShare;
};

// The Library place's panel: a title row with a notice and the selected item's actions, then the
// list beside the detail, or the empty state when nothing is saved. It shows what it is given
// and calls its actions; it keeps no state but the name field's focus. Main thread only.
class LibraryPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int titleHeight = 28;

    explicit LibraryPanel(LibraryActions actions = {}, QWidget* parent = nullptr);

    void setModel(const LibraryModel& model);
    void setNameDraft(const std::optional<LibraryController::NameDraft>& draft);
    void setSavingFails(bool savingFails);
    // What the last delete or undo could not do, said in the saving notice's row.
    void setProblem(const std::optional<QString>& problem);
    // Whether a share controller stands behind the share button, and its activity.
    void setShare(bool available, bool working, bool busy);

    const LibraryModel& model() const { return m_model; }

    // The saving notice's row (symbol and text).
    QWidget* savingNotice() const { return m_savingRow; }
    QLabel* savingText() const { return m_saving; }
    QWidget* undoNotice() const { return m_undo; }
    QAbstractButton* undoButton() const { return m_undoButton; }
    QWidget* actions() const { return m_actions; }
    InkButton* replayButton() const { return m_replay; }
    QAbstractButton* copyTextButton() const { return m_copyText; }
    QAbstractButton* copyMorseButton() const { return m_copyMorse; }
    SymbolButton* deleteButton() const { return m_delete; }
    SymbolButton* shareButton() const { return m_share; }
    LibraryList* list() const { return m_list; }
    LibraryItemView* detail() const { return m_detail; }
    LibraryEmpty* empty() const { return m_empty; }

private:
    void refresh();

    LibraryActions m_actions_;
    LibraryModel m_model;
    std::optional<LibraryController::NameDraft> m_draft;
    bool m_savingFails = false;
    std::optional<QString> m_problem;
    bool m_shareAvailable = false;
    bool m_shareWorking = false;
    bool m_shareBusy = false;

    QWidget* m_savingRow;
    QLabel* m_saving;
    QWidget* m_undo;
    QAbstractButton* m_undoButton;
    QWidget* m_actions;
    InkButton* m_replay;
    QWidget* m_replayGap;
    QAbstractButton* m_copyText;
    QAbstractButton* m_copyMorse;
    SymbolButton* m_delete;
    SymbolButton* m_share;
    QStackedLayout* m_body;
    QWidget* m_content;
    LibraryList* m_list;
    LibraryItemView* m_detail;
    LibraryEmpty* m_empty;
};

} // namespace kestrune
