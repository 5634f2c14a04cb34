#pragma once

#include "MorseCore/GlyphFace.h"
#include "MorseCore/LibraryItem.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace kestrune {

// One line of the Library's list.
struct LibraryRow {
    QUuid id;
    // For a file of a later version: its recorded name, else LibraryText::newer.
    QString name;
    LibraryKind kind = LibraryKind::message;
    // For a file of a later version without a recorded date: the distant past.
    QDateTime created;
    // The whole text, unshortened (the row's tooltip); empty for a later-version file.
    QString preview;
    // False for a file a later version wrote: listed and deletable, never opened.
    bool readable = true;

    friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

// The detail pane of the selected row.
struct LibraryDetail {
    QUuid id;
    QString name;
    QString text;
    // The first letters of the tape with their codes; at most LibraryController::faceLimit.
    std::vector<GlyphFace> faces;
    LibrarySource source = LibrarySource::keyed;
    QDateTime created;
    bool readable = true;

    friend bool operator==(const LibraryDetail&, const LibraryDetail&) = default;
};

// What the Library place shows.
struct LibraryModel {
    std::vector<LibraryRow> rows; // in display order
    std::optional<QUuid> selected;
    std::optional<LibraryDetail> detail;
    bool replaying = false;     // a replay of the selected item runs
    bool canUndoDelete = false; // the store keeps a delete to undo

    friend bool operator==(const LibraryModel&, const LibraryModel&) = default;
};

// The Library's own wording.
namespace LibraryText {
inline const QString newer = QStringLiteral("Saved by a newer version of Kestrune.");
inline const QString cannotSave = QStringLiteral("The Library can’t be saved right now.");
inline const QString notDeleted = QStringLiteral("The item couldn’t be moved to the Trash.");
inline const QString notBroughtBack = QStringLiteral("The deleted item couldn’t be brought back.");
inline const QString movedToTrash = QStringLiteral("Moved to the Trash.");
inline const QString emptyTitle = QStringLiteral("Messages and transcripts you save appear here.");
inline const QString emptyHint = QStringLiteral("Save one from Write or Transcribe.");
} // namespace LibraryText

} // namespace kestrune
