/*
 * Keeps each library item in a JSON file named by its identifier. At construction readFolder()
 * reads the folder on several threads and sorts its files into items, newer versions and
 * unreadable ones; load() takes the result in. Edits change the published list first, then put the
 * identifier in m_unsaved and restart one shared wait, after which writeUnsaved() writes the
 * files. The RecordFile objects in m_files carry refusals from the load to later saves, so a
 * refused file is not overwritten. Deleting trashes the file and leaves a record in m_lastDelete
 * for one undo.
 */
#include "MorseApp/Stores/LibraryStore.h"

#include "MorseCore/StoredFile.h"

#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <optional>
#include <thread>
#include <vector>
#include <utility>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(libraryLog, "com.vantorel.kestrune.library")

QString uuidText(QUuid id) {
    // This spelling also names the file of a new item, through filePath().
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Newest first; equal dates fall back to the identifier, so that the order does not depend on how
// the items came in.
bool itemOrder(const LibraryItem& a, const LibraryItem& b) {
    if (a.created != b.created) {
        return a.created > b.created;
    }
    return uuidTextBefore(a.id, b.id);
}

// The entry with the identifier in a list of items, const or not.
template <typename Items>
auto findItem(Items& items, QUuid id) {
    return std::find_if(items.begin(), items.end(),
                        [id](const LibraryItem& entry) { return entry.id == id; });
}

QString describeRead(const LibraryItem::ReadError& error) {
    if (const auto* decode = std::get_if<DecodeError>(&error)) {
        return QString::fromStdString(decode->description());
    }
    const auto& file = std::get<LibraryItem::FileError>(error);
    return file.version ? QStringLiteral("unknown version %1").arg(*file.version)
                        : QStringLiteral("unknown version");
}

// With seven names and a limit of 5, the first five are joined; the caller's log line gives the
// full count beside them.
QString joinedNames(const std::vector<std::string>& names, std::size_t limit) {
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
        shown.append(QString::fromStdString(names[i]));
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace

LibraryStore::Read LibraryStore::Read::makeItem(LibraryItem item,
                                                std::vector<std::string> dropped) {
    Read read;
    read.kind = Kind::item;
    read.item = std::move(item);
    read.dropped = std::move(dropped);
    return read;
}

LibraryStore::Read LibraryStore::Read::makeNewer(std::int64_t version, std::optional<QString> name,
                                                 std::optional<QDateTime> created) {
    Read read;
    read.kind = Kind::newer;
    read.version = version;
    read.name = std::move(name);
    read.created = std::move(created);
    return read;
}

LibraryStore::Read LibraryStore::Read::makeCorrupt(QString reason) {
    Read read;
    read.kind = Kind::corrupt;
    read.reason = std::move(reason);
    return read;
}

LibraryStore::LibraryStore(const QString& directory, Trash trash, QObject* parent)
    : LibraryStore(
          directory, std::move(trash), nullptr, AtomicFile::write,
          [] { return QDateTime::currentDateTimeUtc(); }, parent) {}

LibraryStore::LibraryStore(const QString& directory, Trash trash, Scheduler schedule,
                           FileWriter writer, Now now, QObject* parent)
    : QObject(parent)
    , m_folder(QDir(directory).filePath(QStringLiteral("Library")))
    , m_writer(std::move(writer))
    , m_now(std::move(now))
    , m_trash(std::move(trash))
    , m_debounce(schedule ? std::move(schedule) : liveScheduler(this), [this] { writeUnsaved(); }) {
    // Runs last because it uses m_folder and m_writer, and it returns only when the folder has
    // been read, so the lists are complete once the store exists.
    load();
}

// Writes nothing itself: changes still waiting reach the disk only if flush() ran before.
LibraryStore::~LibraryStore() = default;

std::optional<LibraryStore::NewerSummary> LibraryStore::newerSummary(QUuid id) const {
    const auto found = m_newerSummaries.find(id);
    if (found == m_newerSummaries.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Sorts the bytes of one file into item, newer or corrupt. It touches neither the disk nor a
// store, so the threads of the load can call it side by side. The version is settled before the
// fields are decoded, because only a version up to fileVersion is migrated and read as an item.
LibraryStore::Read LibraryStore::read(const QByteArray& bytes) {
    nlohmann::json json = parseStoredDocument(bytes);
    if (json.is_discarded() || !json.is_object()) {
        return Read::makeCorrupt(QStringLiteral("not a JSON object"));
    }
    const JsonReader top(json);
    const auto version = top.optionalExactInteger("version");
    // Two levels: the outer result fails when the value does not read as an exact integer, the
    // inner one is empty when there is none. Both count as corrupt.
    if (!version || !*version) {
        return Read::makeCorrupt(QStringLiteral("no version"));
    }
    if (**version > LibraryItem::fileVersion) {
        // Name and date are a courtesy for the list: when either does not read it stays empty, and
        // the file still counts as newer, not as corrupt.
        std::optional<QString> name;
        if (const auto stored = top.optionalString("name"); stored && *stored) {
            name = **stored;
        }
        std::optional<QDateTime> created;
        if (const auto stored = top.optionalString("created"); stored && *stored) {
            created = LibraryItem::date(**stored);
        }
        return Read::makeNewer(**version, std::move(name), std::move(created));
    }
    // The document is handed over, not copied: a long tape is most of a file.
    const std::int64_t stated = **version;
    auto migrated = LibraryItem::migrate(std::move(json), stated);
    if (!migrated) {
        return Read::makeCorrupt(describeRead(migrated.error()));
    }
    // Collects the names of the pieces that were left out while the item as a whole still decoded.
    // A filled list makes the load keep the original bytes.
    DroppedPieces dropped;
    auto item = LibraryItem::fromJson(JsonReader(*migrated, {}, &dropped));
    if (!item) {
        return Read::makeCorrupt(describeRead(item.error()));
    }
    return Read::makeItem(*std::move(item), dropped.names());
}

QByteArray LibraryStore::encode(const LibraryItem& item) {
    // Text that is not valid UTF-8 cannot come from a QString; replace rather than throw all the
    // same.
    const std::string text =
        item.toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text + '\n');
}

namespace {

// The Library folder as read off the main thread: what the store takes in, and the lines to log
// on the thread that takes it in, in the order of the file names.
struct FolderRead {
    std::vector<LibraryItem> items; // in list order
    std::vector<QUuid> newer;       // in list order
    std::map<QUuid, RecordFile> files;
    std::map<QUuid, LibraryStore::NewerSummary> newerSummaries;
    std::vector<QByteArray> logs;
    std::vector<UnreadFile> unread;
};

// Later created first; a missing date counts as the distant past; equal dates by identifier.
std::vector<QUuid> sortNewer(std::vector<QUuid> ids,
                             const std::map<QUuid, LibraryStore::NewerSummary>& summaries) {
    // An identifier without a summary is treated like one without a date.
    const auto createdOf = [&summaries](QUuid id) {
        const auto found = summaries.find(id);
        return found != summaries.end() ? found->second.created : std::nullopt;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](QUuid a, QUuid b) {
        const auto createdA = createdOf(a);
        const auto createdB = createdOf(b);
        // When just one of the two has a date, that one comes first; the comparison of the dates
        // below then has both.
        if (createdA.has_value() != createdB.has_value()) {
            return createdA.has_value();
        }
        if (createdA && *createdA != *createdB) {
            return *createdA > *createdB;
        }
        return uuidTextBefore(a, b);
    });
    return ids;
}

// Lists, reads, parses and orders the folder. Files are read and parsed side by side on
// `workers` threads (a long tape is most of a file, and parsing is most of the load); what
// touches the folder besides reading (setting a damaged file aside) and every log line follow
// in the order of the file names.
FolderRead readFolder(const QString& folder, const FileWriter& writer, std::size_t workers) {
    FolderRead result;
    const QDir dir(folder);
    if (!dir.exists()) {
        // A folder that does not exist yet is a plain empty library and logs nothing; a line is
        // written only when something else sits at its path.
        if (AtomicFile::occupied(folder)) {
            result.logs.push_back("the Library folder cannot be read: Not a directory");
        }
        return result;
    }
    static const QString itemName = QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.json");
    // Done before the listing, and limited to scratch files whose target has an item's name.
    RecordFile::removeStaleScratch(folder, RecordFile::scratchNames(itemName), libraryLog());
    // The filters let through hidden names, folders and special files too, so that something odd
    // under an item's name is met by the read below instead of being passed over.
    QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::Dirs |
                                      QDir::NoDotAndDotDot);
    // An unreadable folder also gives an empty listing, so the two cases have to be told apart
    // here.
    if (names.isEmpty() && !QFileInfo(folder).isReadable()) {
        result.logs.push_back("the Library folder cannot be read: Permission denied");
        return result;
    }
    // Settles which of two spellings of one identifier is kept. Capitals sort before small
    // letters, so a name starting "0A" comes before the same name starting "0a" and gets the file;
    // the second is only logged.
    std::sort(names.begin(), names.end());

    struct Entry {
        QString name;
        QUuid id;
        std::optional<RecordFile> file; // none for a second name of one identifier
        std::optional<LibraryStore::Read> outcome;
        QByteArray bytes; // kept only for a damaged file (set aside) or a partly read one (held)
        std::vector<QByteArray> logs;
        std::optional<RecordFailure> unread; // not read: too large, or unreadable
    };
    std::vector<Entry> entries;
    std::map<QUuid, QString> firstNames;
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(QLatin1String(".json"))) {
            continue;
        }
        // The five characters cut off are ".json"; what is left must be an identifier, which is
        // also why the Trash folder in here is not taken for an item.
        const std::optional<QUuid> id = plainUuid(QStringView(name).chopped(5));
        if (!id) {
            continue;
        }
        Entry entry{name, *id, std::nullopt, std::nullopt, {}, {}, std::nullopt};
        if (const auto [first, added] = firstNames.emplace(*id, name); !added) {
            // Only a case-sensitive volume can hold both: one item, one file. The other is left
            // exactly as it is.
            entry.logs.push_back(QStringLiteral("%1 names the same item as %2: left untouched")
                                     .arg(name, first->second)
                                     .toUtf8());
        } else {
            entry.file.emplace(dir.filePath(name), writer, writer, RecordFile::largestItem);
        }
        entries.push_back(std::move(entry));
    }

    // Works on its own entry alone, log lines included, so the threads need no lock and the lines
    // can be put in name order afterwards.
    const auto readOne = [](Entry& entry) {
        if (!entry.file) {
            return;
        }
        auto bytes = entry.file->read();
        if (!bytes) {
            // A file that vanished between the listing and the read leaves the entry with neither
            // outcome nor failure, and without a log line.
            if (bytes.error().error != RecordError::missing) {
                entry.logs.push_back(QStringLiteral("%1 cannot be read: %2")
                                         .arg(entry.name, describe(bytes.error()))
                                         .toUtf8());
                entry.unread = bytes.error();
            }
            return;
        }
        entry.outcome = LibraryStore::read(*bytes);
        if (entry.outcome->kind == LibraryStore::Read::Kind::corrupt ||
            !entry.outcome->dropped.empty()) {
            entry.bytes = *std::move(bytes);
        }
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The shared counter hands each index to one thread, so no entry is read twice, and a
        // thread busy with a long file does not hold up the others.
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            readOne(entries[i]);
        }
    };
    {
        std::vector<std::jthread> helpers;
        // This thread works too, so the count starts at 1. With 8 workers and 3 entries the limit
        // is 3, which gives two helpers. The helpers join at the end of this block, before the
        // entries are used below.
        for (std::size_t w = 1; w < std::min(workers, entries.size()); ++w) {
            helpers.emplace_back(work);
        }
        work();
    }

    std::vector<QUuid> newer;
    for (Entry& entry : entries) {
        if (entry.unread) {
            // Where the user's data can be found: the original path, unless the file is moved
            // aside below.
            QString keptAt = entry.file->path();
            if (entry.unread->error == RecordError::tooLarge) {
                // Refused for the whole launch, even once it is set aside.
                entry.file->refuseWrites(*entry.unread);
                if (const auto aside = entry.file->setAsideUnread(); aside) {
                    keptAt = entry.file->lastCopy();
                    entry.logs.push_back(QStringLiteral("%1 moved to %2, left out")
                                             .arg(entry.name, QFileInfo(keptAt).fileName())
                                             .toUtf8());
                } else {
                    entry.logs.push_back(QStringLiteral("cannot move %1 aside: %2")
                                             .arg(entry.name, describe(aside.error()))
                                             .toUtf8());
                }
            }
            result.unread.push_back({entry.file->path(), describe(*entry.unread), keptAt});
        }
        if (entry.outcome) {
            LibraryStore::Read& outcome = *entry.outcome;
            RecordFile& file = *entry.file;
            const QByteArray name = entry.name.toUtf8();
            switch (outcome.kind) {
            case LibraryStore::Read::Kind::item: {
                LibraryItem item = *std::move(outcome.item);
                // The file name decides the identifier, whatever the document says. Otherwise a
                // copied file could put the same identifier in the list twice, and a save would go
                // to the other file.
                item.id = entry.id;
                if (!outcome.dropped.empty()) {
                    // The original bytes are handed to the RecordFile now and put beside the item
                    // by keepOriginal() just before its first save. An item that is never changed
                    // therefore makes no extra file.
                    file.holdOriginal(entry.bytes);
                    entry.logs.push_back(
                        QStringLiteral("%1: %2 pieces did not read (%3); kept aside before its "
                                       "next save")
                            .arg(entry.name)
                            .arg(static_cast<long>(outcome.dropped.size()))
                            .arg(joinedNames(outcome.dropped, 5))
                            .toUtf8());
                }
                result.items.push_back(std::move(item));
                break;
            }
            case LibraryStore::Read::Kind::newer:
                // The refusal stays with the file, and save() checks it through refused(). Listing
                // the item here does not open a way to overwrite it.
                file.refuseWrites({RecordError::newer, {}, {}});
                result.newerSummaries[entry.id] =
                    LibraryStore::NewerSummary{outcome.name, outcome.created};
                newer.push_back(entry.id);
                entry.logs.push_back(QStringLiteral("%1 is from version %2: listed, never written")
                                         .arg(entry.name)
                                         .arg(static_cast<long>(outcome.version))
                                         .toUtf8());
                break;
            case LibraryStore::Read::Kind::corrupt:
                // Refused for the whole launch, even once it is set aside.
                file.refuseWrites({RecordError::damaged, outcome.reason, {}});
                entry.logs.push_back(QStringLiteral("%1 unreadable (%2): moved to .bak, left out")
                                         .arg(entry.name, outcome.reason)
                                         .toUtf8());
                // A failed move leaves the file where it was, so the report then gives its own
                // path as the place of the data; otherwise it gives the copy's.
                if (const auto aside = file.moveAside(entry.bytes); !aside) {
                    entry.logs.push_back(QStringLiteral("cannot move %1 aside: %2")
                                             .arg(entry.name, describe(aside.error()))
                                             .toUtf8());
                    result.unread.push_back({file.path(), outcome.reason, file.path()});
                } else {
                    result.unread.push_back({file.path(), outcome.reason, file.lastCopy()});
                }
                break;
            }
        }
        if (entry.file) {
            // Unread and damaged files go in as well. Their refusals must be found later, or a
            // save under the same identifier would start with a fresh RecordFile that knows
            // nothing of them.
            result.files.emplace(entry.id, *std::move(entry.file));
        }
        for (QByteArray& line : entry.logs) {
            result.logs.push_back(std::move(line));
        }
    }
    std::stable_sort(result.items.begin(), result.items.end(), itemOrder);
    result.newer = sortNewer(std::move(newer), result.newerSummaries);
    return result;
}

} // namespace

void LibraryStore::load() {
    // The whole folder is listed, read, parsed and put in order on other threads; this thread
    // only takes in the finished lists, so that thousands of items cost it next to nothing.
    FolderRead folder;
    {
        // hardware_concurrency() may return 0 when the count is unknown; one worker is used then.
        const std::size_t workers = std::max(1U, std::thread::hardware_concurrency());
        // The thread joins at the end of this block. That makes the captures by reference valid,
        // and the folder is complete before it is taken in.
        const std::jthread reader([&] { folder = readFolder(m_folder, m_writer, workers); });
    }
    for (const QByteArray& line : folder.logs) {
        qCCritical(libraryLog, "%s", line.constData());
    }
    m_items.publish(std::move(folder.items));
    m_unread = std::move(folder.unread);
    m_files = std::move(folder.files);
    m_newerSummaries = std::move(folder.newerSummaries);
    m_newer.publish(std::move(folder.newer));
}

std::vector<QUuid> LibraryStore::sortedNewer(std::vector<QUuid> ids) const {
    return sortNewer(std::move(ids), m_newerSummaries);
}

// Takes the item into the list at once and leaves the writing to the shared wait. The checks come
// first, so a refused item changes neither the list nor m_unsaved.
void LibraryStore::save(const LibraryItem& item) {
    if (refused(item.id)) {
        qCCritical(libraryLog, "not saved: %s is a file this version never writes",
                   qUtf8Printable(uuidText(item.id)));
        return;
    }
    const bool listed = findItem(m_items.value(), item.id) != m_items.value().end();
    // A retired source blocks new items only; one that is already listed can still be changed and
    // saved.
    if (!listed && isRetired(item.source)) {
        qCCritical(libraryLog, "not saved: the %s source was retired",
                   qUtf8Printable(rawValue(item.source)));
        return;
    }
    LibraryItem copy = item;
    // A name with nothing usable in it is replaced by one made from the text and the kind, so the
    // list does not get an item without a name from here.
    if (auto name = LibraryItem::cleanName(copy.name)) {
        copy.name = *std::move(name);
    } else {
        copy.name = LibraryItem::defaultName(copy.text, copy.kind);
    }
    // The editor's result tells whether the list changed. It stays false for an equal item, which
    // spares the sort.
    m_items.edit([&copy](std::vector<LibraryItem>& items) {
        const auto found = findItem(items, copy.id);
        if (found == items.end()) {
            items.push_back(std::move(copy));
        } else if (*found != copy) {
            *found = std::move(copy);
        } else {
            return false;
        }
        std::stable_sort(items.begin(), items.end(), itemOrder);
        return true;
    });
    // An equal item is still written: its file may be gone or hold an older version.
    if (m_lastDelete && m_lastDelete->id == item.id) {
        m_lastDelete.reset();
    }
    changed(item.id);
}

void LibraryStore::flush() {
    // Writes directly instead of asking m_debounce to flush. Items whose last write failed are
    // still in m_unsaved with no wait pending, and this is how they get another try.
    m_debounce.cancel();
    writeUnsaved();
}

void LibraryStore::changed(QUuid id) {
    // Changing an item several times before the wait ends leaves one entry and so causes one
    // write, with the item as it is by then.
    m_unsaved.insert(id);
    m_debounce.restart(debounce);
}

// Writes what is in m_unsaved and removes each identifier once its file is written. A failed one
// stays in the set for the next pass and does not stop the others.
void LibraryStore::writeUnsaved() {
    if (m_unsaved.empty()) {
        return;
    }
    // A copy, because the loop erases from m_unsaved as it goes; sorting makes the order of writes
    // and log lines predictable.
    std::vector<QUuid> order(m_unsaved.begin(), m_unsaved.end());
    std::sort(order.begin(), order.end(), uuidTextBefore);
    bool failed = false;
    const std::vector<LibraryItem>& items = m_items.value();
    for (const QUuid id : order) {
        const auto found = findItem(items, id);
        // No longer in the list, so there is nothing to write and the identifier is forgotten.
        if (found == items.end()) {
            m_unsaved.erase(id);
            continue;
        }
        RecordFile& file = fileOf(id);
        // The folder first: the kept copy of a partly read file goes beside the item.
        auto written = file.makeFolder();
        if (written) {
            // Must come before the write, which replaces the file that holds the pieces that did
            // not read. If the copy fails, the write is skipped and the file keeps them.
            written = file.keepOriginal(m_now());
        }
        if (written) {
            written = file.write(encode(*found));
        }
        if (!written) {
            qCCritical(libraryLog, "item not saved: %s", qUtf8Printable(describe(written.error())));
            failed = true;
            continue;
        }
        m_unsaved.erase(id);
    }
    // One failure is enough to set the flag; a later pass in which each write succeeds clears it.
    m_savingFails.update(failed);
}

// A file already known keeps the name it was found under, so one spelled in small letters is
// written in place and does not gain a twin in capitals. Others get the upper-case name.
QString LibraryStore::filePath(QUuid id) const {
    if (const auto found = m_files.find(id); found != m_files.end()) {
        return found->second.path();
    }
    return QDir(m_folder).filePath(uuidText(id) + QStringLiteral(".json"));
}

// Makes the RecordFile at the first save of a new item and then keeps it in the map, since it
// holds state between saves. The reference stays valid while other items are added.
RecordFile& LibraryStore::fileOf(QUuid id) {
    if (const auto found = m_files.find(id); found != m_files.end()) {
        return found->second;
    }
    return m_files
        .emplace(id, RecordFile(filePath(id), m_writer, m_writer, RecordFile::largestItem))
        .first->second;
}

bool LibraryStore::refused(QUuid id) const {
    const auto found = m_files.find(id);
    // An identifier without a file here is new, and nothing refuses it.
    return found != m_files.end() && found->second.refusal();
}

Subscription
LibraryStore::followItems(std::function<void(const std::vector<LibraryItem>&)> receiver) const {
    return m_items.subscribe(std::move(receiver));
}

Subscription
LibraryStore::followNewer(std::function<void(const std::vector<QUuid>&)> receiver) const {
    return m_newer.subscribe(std::move(receiver));
}

Subscription LibraryStore::followSavingFails(std::function<void(bool)> receiver) const {
    return m_savingFails.subscribe(std::move(receiver));
}

Subscription
LibraryStore::followProblem(std::function<void(std::optional<Problem>)> receiver) const {
    return m_problem.subscribe(std::move(receiver));
}

void LibraryStore::rename(QUuid id, const QString& name) {
    // Acts on readable items only: a newer file is not in this list, so the edit reports no change
    // and nothing is scheduled. The same goes for an unusable or unchanged name, which leaves the
    // modified date alone.
    const bool renamed = m_items.edit([&](std::vector<LibraryItem>& items) {
        const auto found = findItem(items, id);
        if (found == items.end()) {
            return false;
        }
        const std::optional<QString> cleaned = LibraryItem::cleanName(name);
        if (!cleaned || *cleaned == found->name) {
            return false;
        }
        found->name = *cleaned;
        found->modified = LibraryItem::heldDate(m_now());
        return true;
    });
    if (renamed) {
        changed(id);
    }
}

// Moves the file first and changes the lists only when that worked, so a failed delete leaves the
// item listed with its file in place. True means that the item is gone and can be brought back
// with undoDelete().
bool LibraryStore::deleteItem(QUuid id) {
    const auto found = findItem(m_items.value(), id);
    const bool listedNewer = std::ranges::find(m_newer.value(), id) != m_newer.value().end();
    if (found == m_items.value().end() && !listedNewer) {
        return false;
    }
    // Copied before the lists change, for the undo. It stays empty for a newer file, of which the
    // store knows no content.
    std::optional<LibraryItem> item;
    if (found != m_items.value().end()) {
        item = *found;
    }
    const QString path = filePath(id);
    std::optional<QString> trashed;
    // An item that was never written has no file; trashed then stays empty, and the delete
    // concerns the list alone.
    if (AtomicFile::occupied(path)) {
        auto moved = m_trash(path);
        if (!moved) {
            qCCritical(libraryLog, "not deleted: %s", qUtf8Printable(describe(moved.error())));
            m_problem.update(Problem::notDeleted);
            return false;
        }
        trashed = *moved;
    }
    // Remembered for the undo: the trashed file may be older than the item, or there may be none.
    const bool wasUnsaved = m_unsaved.erase(id) > 0;
    // With nothing left to write, an earlier failure no longer matters. If others are still
    // unsaved, the flag keeps its value.
    if (m_unsaved.empty()) {
        m_savingFails.update(false);
    }
    // Only the list that held it changes.
    m_items.edit([id](std::vector<LibraryItem>& items) {
        return std::erase_if(items, [id](const LibraryItem& entry) { return entry.id == id; }) > 0;
    });
    m_newer.edit([id](std::vector<QUuid>& newer) { return std::erase(newer, id) > 0; });
    // Replaces the previous record, so only the latest delete can be undone.
    m_lastDelete = Deleted{id, std::move(item), std::move(trashed), wasUnsaved};
    m_problem.update(std::nullopt);
    return true;
}

// Brings the file back first, then the list entry. On failure the record is kept, so the undo can
// be tried again once the cause is gone.
bool LibraryStore::undoDelete() {
    if (!m_lastDelete) {
        return false;
    }
    const Deleted record = *m_lastDelete;
    if (record.trashed) {
        const QString path = filePath(record.id);
        std::expected<void, FileError> back = AtomicFile::makeFolder(m_folder);
        if (back) {
            // Fails if something has taken the path in the meantime, rather than replace it.
            back = AtomicFile::moveWithoutReplacing(*record.trashed, path);
        }
        if (!back) {
            qCCritical(libraryLog, "not brought back: %s", qUtf8Printable(describe(back.error())));
            m_problem.update(Problem::notBroughtBack);
            return false;
        }
        // A file restored from the freedesktop trash leaves its info entry behind; without it
        // the trash would list a ghost.
        const QFileInfo trashed(*record.trashed);
        // A file at Trash/files/A.json has its entry at Trash/info/A.json.trashinfo. The folder
        // name is tested so that a file from another trash folder skips this step.
        if (trashed.dir().dirName() == QLatin1String("files")) {
            QDir trashDir = trashed.dir();
            if (trashDir.cdUp()) {
                const QString info = trashDir.filePath(
                    QStringLiteral("info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
                if (QFileInfo(info).isFile()) {
                    QFile::remove(info);
                }
            }
        }
    }
    m_lastDelete.reset();
    m_problem.update(std::nullopt);
    if (!record.item) {
        // The summaries were left in place by the delete, so the entry returns to its old position
        // by date.
        m_newer.edit([this, &record](std::vector<QUuid>& newer) {
            newer.push_back(record.id);
            newer = sortedNewer(std::move(newer));
            return true;
        });
        return true;
    }
    m_items.edit([&record](std::vector<LibraryItem>& items) {
        items.push_back(*record.item);
        std::stable_sort(items.begin(), items.end(), itemOrder);
        return true;
    });
    // A file that came back and was up to date needs no write. One is scheduled when the item had
    // unsaved changes, or when there was no file to bring back.
    if (record.unsaved || !record.trashed) {
        changed(record.id);
    }
    return true;
}

std::expected<QString, FileError> LibraryStore::systemTrash(const QString& path) {
    QFile file(path);
    // Qt names no errno; the one its last failed call left is the likeliest cause.
    errno = 0;
    if (!file.moveToTrash()) {
        return std::unexpected(FileError{FileErrorKind::notTrashed, errno});
    }
    // After a move the file object names the file where it now is.
    return file.fileName().isEmpty() ? path : file.fileName();
}

// Makes a trash that moves files into the given folder and returns where each one went. The folder
// is created on use, and a name already taken there is never replaced.
LibraryStore::Trash LibraryStore::trash(const QString& folder) {
    return [folder](const QString& path) -> std::expected<QString, FileError> {
        if (auto made = AtomicFile::makeFolder(folder); !made) {
            return std::unexpected(made.error());
        }
        const QFileInfo file(path);
        const QString name = file.fileName();
        // A dot at the very start does not begin an extension, so such a name is kept whole as the
        // stem.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        const QDir dir(folder);
        // The number goes before the extension: A.json, then "A 2.json", then "A 3.json", until a
        // free name is found.
        for (int counter = 1;; ++counter) {
            const QString destination = dir.filePath(
                counter == 1 ? name : stem + QStringLiteral(" %1").arg(counter) + extension);
            if (AtomicFile::occupied(destination)) {
                continue;
            }
            auto moved = AtomicFile::moveWithoutReplacing(path, destination);
            if (moved) {
                return destination;
            }
            // The name may have been taken between the check and the move. If the destination is
            // now occupied and the source is still there, the next number is tried; otherwise the
            // failure is a real one and ends the loop.
            if (!AtomicFile::occupied(destination) || !AtomicFile::occupied(path)) {
                return std::unexpected(moved.error());
            }
        }
    };
}

// Tries the given trash and, when it fails, moves the file to a folder inside the library itself.
// If both fail, the caller gets the second error.
LibraryStore::Trash LibraryStore::trash(Trash first, const QString& directory) {
    const QString fallback = QDir(directory).filePath(QStringLiteral("Library/Trash"));
    return [first = std::move(first), second = trash(fallback)](const QString& path) {
        if (auto moved = first(path)) {
            return moved;
        }
        return second(path);
    };
}

} // namespace kestrune
