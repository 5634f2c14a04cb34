#pragma once

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Library/LibraryModel.h"
#include "MorseApp/Library/LibrarySymbols.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QTextEdit;

class QScrollArea;

namespace kestrune {

class InkButton;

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

// The words and dates the Library shows.
namespace LibraryWords {
// "Message" or "Transcript".
QString kind(LibraryKind kind);
// Where an item came from, as the detail's subtitle says it.
QString source(LibrarySource source);
// The row's date: the day and the abbreviated month, in the user's locale and time zone.
QString rowDate(const QDateTime& created);
// The abbreviated date and the short time, in the user's locale and time zone.
QString dateTime(const QDateTime& created);
// A row as read aloud: the kind word, a comma and a space, then dateTime().
QString rowValue(const LibraryRow& row);
} // namespace LibraryWords

// A quiet button that shows one of the Library's symbols instead of a text.
class SymbolButton final : public QuietButton {
    Q_OBJECT

public:
    static constexpr qreal symbolSize = 12; // points

    SymbolButton(LibrarySymbols::Symbol symbol, const QString& name, QWidget* parent = nullptr);

    LibrarySymbols::Symbol symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibrarySymbols::Symbol m_symbol;
};

// The rows of the Library's list, for a QListView. Follows a new list with the least change: the
// texts of rows in place, else the whole list anew.
class LibraryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The row's LibraryRow, as a pointer into the model (valid until the next setRows()).
    static constexpr int rowRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(const std::vector<LibraryRow>& rows);
    const std::vector<LibraryRow>& rows() const { return m_rows; }
    // The index of the row with `id`, else invalid.
    QModelIndex indexOf(QUuid id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<LibraryRow> m_rows;
};

// Draws one row: the name on one line, cut at the end, over the kind's symbol and the date.
class LibraryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 34;
    static constexpr int padding = 2;
    static constexpr int horizontalPadding = 8;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QFont nameFont();
    // The name as the row shows it in `width` points: on one line, cut at the end.
    static QString shownName(const QString& name, qreal width);
    // The symbol of a row: message, transcript, or unreadable.
    static LibrarySymbols::Symbol symbol(const LibraryRow& row);
};

// The list of saved items: single selection that follows the controller; clicks and arrow keys
// report the chosen row through onSelect.
class LibraryList final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr int width = 220;

    explicit LibraryList(QWidget* parent = nullptr);

    void setRows(const std::vector<LibraryRow>& rows, std::optional<QUuid> selected);
    std::function<void(std::optional<QUuid>)> onSelect;

    QListView* view() const { return m_view; }
    LibraryListModel* rows() const { return m_model; }

private:
    void showSelection(std::optional<QUuid> selected);

    QListView* m_view;
    LibraryListModel* m_model;
    bool m_following = false; // the selection is being set from the model
};

// The editable name at the top of the detail: shows the draft for the shown item, else its
// stored name; every change of the text is reported, and Return or losing focus commits.
class NameField final : public QLineEdit {
    Q_OBJECT

public:
    explicit NameField(QWidget* parent = nullptr);

    void show(QUuid id, const QString& name, std::optional<QString> draft, bool enabled);
    std::function<void(QUuid, const QString&)> onEdit;
    std::function<void()> onCommit;

    QUuid id() const { return m_id; }

private:
    QUuid m_id;
};

// The detail of the selected item: its name, subtitle, text and tape, or the notice of a later
// version's file; a faint tape when nothing is selected.
class LibraryItemView final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 14;
    // The line spacing of the text area, points.
    static constexpr qreal lineSpacing = 2;

    explicit LibraryItemView(QWidget* parent = nullptr);

    void show(const std::optional<LibraryDetail>& detail,
              const std::optional<LibraryController::NameDraft>& draft);

    // The default line height of the text area's font, worked out once.
    static qreal lineHeight();
    // The text area's height in `offered` points: whole lines of `line` with their spacing,
    // never less than one line.
    static qreal textHeight(qreal line, qreal offered);

    NameField* nameField() const { return m_name; }
    QLabel* subtitle() const { return m_subtitle; }
    QTextEdit* text() const { return m_text; }
    BleedingTape* tape() const { return m_tape; }
    QScrollArea* tapeScroll() const { return m_tapeScroll; }
    QWidget* notice() const { return m_notice; }
    QWidget* faint() const { return m_faint; }
    QWidget* textArea() const { return m_textArea; }

private:
    QStackedLayout* m_pages;
    QWidget* m_faint;
    QWidget* m_content;
    NameField* m_name;
    QLabel* m_subtitle;
    QWidget* m_textArea;
    QTextEdit* m_text;
    QWidget* m_strip;
    BleedingTape* m_tape;
    QScrollArea* m_tapeScroll = nullptr; // the tape, scrolled sideways when it is longer
    QWidget* m_notice;
    std::optional<LibraryDetail> m_detail;
};

// What shows when nothing is saved: a tape of "73" and where saved items come from.
class LibraryEmpty final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr int tapeWidth = 236;
    static constexpr int textWidth = 240;

    explicit LibraryEmpty(QWidget* parent = nullptr);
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
