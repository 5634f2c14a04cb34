#pragma once

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/DebouncedWriter.h"
#include "MorseApp/Stores/RecordFile.h"
#include "MorseCore/Clock.h"
#include "MorseCore/LibraryItem.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrune {

// The owner of the "Library" folder of the data folder: one JSON file per LibraryItem, named by
// its identifier. A file it cannot read is never overwritten, a file of a later version is listed
// and never written, and the bytes of a partly read file are kept in a time-stamped copy before
// the file is first overwritten; a file too large to be an item is moved aside unread. Saves are
// written 0.3 s after the last change, or at once by flush(). Scratch files that interrupted
// saves left in the folder are removed when it reads.
// Main thread only: every operation, every publication and every scheduled action. Each list and
// flag is published only when it changed, at once inside the operation that changed it.
class LibraryStore : public QObject {
    Q_OBJECT

public:
    // Moves a file out of the Library and gives where it went, or why it could not.
    using Trash = std::function<std::expected<QString, FileError>(const QString& path)>;
    // The wall clock: stamps kept copies and a rename's modified date.
    using Now = std::function<QDateTime()>;

    // Quiet period between the last change and the write pass, in seconds.
    static constexpr double debounce = 0.3;
    // Kept copies of one file that remain after pruning.
    static constexpr int keptCopies = RecordFile::keptCopies;

    // The outcome of reading one file.
    struct Read {
        enum class Kind { item, newer, corrupt };

        Kind kind = Kind::corrupt;
        std::optional<LibraryItem> item;  // item
        std::vector<std::string> dropped; // item: the pieces that did not read, in the order met
        std::int64_t version = 0;         // newer
        std::optional<QString> name;      // newer: the stored name, not cleaned
        std::optional<QDateTime> created; // newer
        QString reason;                   // corrupt

        static Read makeItem(LibraryItem item, std::vector<std::string> dropped);
        static Read makeNewer(std::int64_t version, std::optional<QString> name,
                              std::optional<QDateTime> created);
        static Read makeCorrupt(QString reason);

        friend bool operator==(const Read&, const Read&) = default;
    };

    // What the Library shows for a file of a later version.
    struct NewerSummary {
        std::optional<QString> name;
        std::optional<QDateTime> created;
    };

    // Reads the folder before it returns, with a live scheduler, AtomicFile::write and the
    // current time. The reading, parsing and ordering run on threads of their own; this thread
    // waits and takes in the finished lists.
    LibraryStore(const QString& directory, Trash trash, QObject* parent = nullptr);
    LibraryStore(const QString& directory, Trash trash, Scheduler schedule, FileWriter writer,
                 Now now, QObject* parent = nullptr);
    ~LibraryStore() override;

    // Newest created first; equal dates by the identifiers' upper-case text.
    const std::vector<LibraryItem>& items() const { return m_items.value(); }
    // Identifiers of later-version files, latest created first.
    const std::vector<QUuid>& newer() const { return m_newer.value(); }
    // True while item files cannot be written.
    bool savingFails() const { return m_savingFails.value(); }
    // What the last delete or undo could not do; cleared by the next one that succeeds.
    enum class Problem { notDeleted, notBroughtBack };
    std::optional<Problem> problem() const { return m_problem.value(); }
    // Each hears its value at once, then each change: saving an equal item announces nothing.
    [[nodiscard]] Subscription
    followItems(std::function<void(const std::vector<LibraryItem>&)> receiver) const;
    [[nodiscard]] Subscription
    followNewer(std::function<void(const std::vector<QUuid>&)> receiver) const;
    [[nodiscard]] Subscription followSavingFails(std::function<void(bool)> receiver) const;
    [[nodiscard]] Subscription
    followProblem(std::function<void(std::optional<Problem>)> receiver) const;
    // The item files it could not use when it read the folder, and where each is now.
    const std::vector<UnreadFile>& unread() const { return m_unread; }
    const QString& folder() const { return m_folder; }
    std::optional<NewerSummary> newerSummary(QUuid id) const;

    // One file's bytes; touches no state.
    static Read read(const QByteArray& bytes);
    // The bytes of an item file: pretty-printed JSON with sorted keys.
    static QByteArray encode(const LibraryItem& item);

    // Inserts the item or replaces the entry with its identifier; refusals are only logged.
    void save(const LibraryItem& item);
    // Runs the pending write pass now.
    void flush();

    // A blank or unchanged name changes nothing.
    void rename(QUuid id, const QString& name);
    // Moves the item's file (or a listed later-version file) to the trash; false when nothing
    // was deleted.
    bool deleteItem(QUuid id);
    bool canUndoDelete() const { return m_lastDelete.has_value(); }
    // Brings back the last delete; false when there was none or the file cannot come back.
    bool undoDelete();

    // The user's trash (freedesktop), through QFile::moveToTrash.
    static std::expected<QString, FileError> systemTrash(const QString& path);
    // A trash that moves files into `folder`: X.json, then X 2.json, X 3.json.
    static Trash trash(const QString& folder);
    // Tries `first` and falls back to the "Trash" folder inside the Library of `directory`.
    static Trash trash(Trash first, const QString& directory);

private:
    struct Deleted {
        QUuid id;
        std::optional<LibraryItem> item; // none for a later-version file
        std::optional<QString> trashed;  // none when no file existed
        bool unsaved = false;
    };

    void load();
    std::vector<QUuid> sortedNewer(std::vector<QUuid> ids) const;
    void changed(QUuid id);
    void writeUnsaved();
    QString filePath(QUuid id) const;
    // The item's file, made on first use for an item that had none at load.
    RecordFile& fileOf(QUuid id);
    // A file this launch never writes: unreadable, damaged or of a later version.
    bool refused(QUuid id) const;

    // Changed in place: a copy of every item for each change would cost a large Library dearly.
    Published<std::vector<LibraryItem>> m_items{std::vector<LibraryItem>{}};
    Published<std::vector<QUuid>> m_newer{std::vector<QUuid>{}};
    Published<bool> m_savingFails{false};
    Published<std::optional<Problem>> m_problem{std::nullopt};
    std::vector<UnreadFile> m_unread;
    QString m_folder;
    FileWriter m_writer;
    Now m_now;
    Trash m_trash;
    DebouncedWriter m_debounce;
    std::set<QUuid> m_unsaved;
    // Each item's file as found at load, or as first written; it holds the bytes of a partly
    // read file and the refusal of one that is never written.
    std::map<QUuid, RecordFile> m_files;
    std::map<QUuid, NewerSummary> m_newerSummaries;
    std::optional<Deleted> m_lastDelete;
};

} // namespace kestrune
