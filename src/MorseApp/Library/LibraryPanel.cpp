/*
 * Lays out the Library's title row and body, and turns stored values into what the widgets show.
 * The setters store a value and, except for the name draft, run refresh(), which derives the
 * visible state from all the stored values together. Clicks never change that state here: they
 * call an action, and the panel changes once its owner sends a new model. Since refresh()
 * recomputes everything, the setters may come in any order.
 */
#include "MorseApp/Library/LibraryPanel.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Library/LibraryEmpty.h"
#include "MorseApp/Library/LibraryItemView.h"
#include "MorseApp/Library/LibraryList.h"
#include "MorseApp/Library/LibraryLook.h"
#include "MorseApp/Library/NameField.h"
#include "MorseApp/Library/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrune {

// m_actions_ holds the callbacks, m_actions is the widget around the action buttons. The widgets
// are created without a parent and get one when a layout takes them, so a new member widget must
// go into a layout or be given a parent, or nothing will delete it.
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
    // The palette's window colour is painted behind the children only with this switched on.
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
    // The gap as seen is 10, and the sheet's upper shadow margin already makes up part of it.
    column->setSpacing(10 - GlassSheet::shadowMargins.top());

    auto* titleRow = new QWidget;
    titleRow->setFixedHeight(titleHeight);
    auto* title = new QHBoxLayout(titleRow);
    // The title row casts no shadow, so it adds back the side margins taken off the column and
    // lines up with the visible edges of the sheets.
    title->setContentsMargins(GlassSheet::shadowMargins.left(), 0,
                              GlassSheet::shadowMargins.right(), 0);
    title->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Library"));
    heading->setFont(TypeScale::bodyEmphasis());
    title->addWidget(heading);

    LibraryLook::setSecondary(m_saving, TypeScale::caption());
    m_saving->setText(LibraryText::cannotSave);
    auto* savingLayout = new QHBoxLayout(m_savingRow);
    savingLayout->setContentsMargins(0, 0, 0, 0);
    savingLayout->setSpacing(4);
    savingLayout->addWidget(
        LibraryLook::symbolLabel(LibrarySymbols::Symbol::unreadable, 11, m_savingRow));
    savingLayout->addWidget(m_saving);
    title->addWidget(m_savingRow);

    auto* undoLayout = new QHBoxLayout(m_undo);
    undoLayout->setContentsMargins(0, 0, 0, 0);
    undoLayout->setSpacing(2);
    auto* moved = new QLabel(LibraryText::movedToTrash);
    LibraryLook::setSecondary(moved, TypeScale::caption());
    undoLayout->addWidget(moved);
    undoLayout->addWidget(m_undoButton);
    m_undo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title->addWidget(m_undo);
    // The stretch takes the spare width, which holds the notices to the left and the actions to
    // the right.
    title->addStretch(1);

    auto* actionLayout = new QHBoxLayout(m_actions);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(2);
    actionLayout->addWidget(m_replay);
    // The gap is a widget so that it can be hidden together with Replay. While both show, Replay
    // and Copy Text stand 2 + 6 + 2 = 10 apart.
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
    // Two shadow margins meet between the list and the detail. If each were 4 wide, the layout
    // would add 4 to reach the visible gap of 12.
    contentRow->setSpacing(12 - GlassSheet::shadowMargins.left() -
                           GlassSheet::shadowMargins.right());
    contentRow->addWidget(m_list);
    contentRow->addWidget(m_detail, 1);
    // In the column before it takes its pages, which it would otherwise show as windows.
    column->addLayout(m_body, 1);
    m_body->addWidget(m_content);
    m_body->addWidget(m_empty);

    // The inner lambda refers to the std::function it is given without copying it, so only members
    // of m_actions_ may be passed. A temporary would be gone by the time of the click.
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
        // The choice is made at the click, so the one button always matches the latest model.
        const std::function<void()>& action =
            m_model.replaying ? m_actions_.onStop : m_actions_.onReplay;
        if (action) {
            action();
        }
    });
    connect(m_share, &QAbstractButton::clicked, this, [this] {
        if (m_actions_.onShare) {
            // The button itself is the anchor handed to the share action.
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
    // An equal model leaves the list and the detail untouched.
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
    // Only the detail depends on the draft, so typing a name does not set the rows again.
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

// This setter does not compare, so each call refreshes the whole panel.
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
    // The two notices exclude each other: while a failure is shown, Undo stays hidden even if a
    // delete could be undone.
    m_undo->setVisible(!notice && m_model.canUndoDelete);

    const std::optional<LibraryDetail>& detail = m_model.detail;
    m_actions->setVisible(detail.has_value());
    // False without a detail too. For a selected item that is not readable, the buttons below
    // disappear and Delete alone remains, since only m_actions as a whole hides it.
    const bool readable = detail && detail->readable;
    m_replay->setVisible(readable);
    m_replay->setText(m_model.replaying ? QStringLiteral("Stop") : QStringLiteral("Replay"));
    m_replayGap->setVisible(readable);
    m_copyText->setVisible(readable);
    m_copyMorse->setVisible(readable);
    m_share->setVisible(readable);
    // Sharing needs a share controller that is not busy and no running replay; otherwise the
    // button stays visible but disabled.
    m_share->setEnabled(m_shareAvailable && !m_model.replaying && !m_shareBusy);
    m_share->setWorking(m_shareWorking);

    if (m_model.rows.empty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_content);
    }
    // Both are updated even when the empty state is in front, so no old rows or detail stay behind
    // it.
    m_list->setRows(m_model.rows, m_model.selected);
    m_detail->show(m_model.detail, m_draft);
}

} // namespace kestrune
