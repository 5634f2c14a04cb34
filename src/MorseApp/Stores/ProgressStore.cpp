/*
 * Holds one learner's progress in memory and keeps progress.json in the given directory in step
 * with it. Construction reads the file once, and content that can't be used yields a fresh record
 * plus an entry in m_unread. Later changes go from setProgress through a debounce timer, or at
 * once through flush, into write. The file object m_file carries what loading learned, a refusal
 * or the original bytes, over to the first write, while m_unsaved tells whether a change still
 * waits for the disk.
 */
#include "MorseApp/Stores/ProgressStore.h"

#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/StoredFile.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(progressLog, "com.vantorel.kestrune.progress")

const QString fileName = QStringLiteral("progress.json");

// The error is a variant of two alternatives; a third one would make std::get throw here.
QString describeRead(const LearnProgress::ReadError& error) {
    if (const auto* decode = std::get_if<DecodeError>(&error)) {
        return QString::fromStdString(decode->description());
    }
    return std::get<LearnProgress::FileError>(error).description();
}

// Names past the limit are cut without a mark, so the caller logs the full count beside them: 7
// dropped names with limit 5 show the first five.
QString joinedNames(const std::vector<std::string>& names, std::size_t limit) {
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
        shown.append(QString::fromStdString(names[i]));
    }
    return shown.join(QStringLiteral(", "));
}

// Recurses through containers, looking at values and not at object keys; an empty container
// passes. The check is needed because nlohmann's dump writes NaN and infinity as null, which would
// lose the number without an error.
bool allFinite(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::number_float:
        return std::isfinite(json.get<double>());
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
        return std::all_of(json.begin(), json.end(), allFinite);
    default:
        return true;
    }
}

// A copy that could not be made, and why.
void logNotKept(const RecordFailure& failure) {
    qCCritical(progressLog, "cannot keep %s: %s", qUtf8Printable(failure.file),
               qUtf8Printable(describe(failure)));
}

// The one wording of a save that did not happen.
QString notSaved(const RecordFailure& failure) {
    if (failure.error == RecordError::refused) {
        return QStringLiteral("the file there could not be set aside");
    }
    return describe(failure);
}

} // namespace

// The null scheduler makes the other constructor use liveScheduler(this).
ProgressStore::ProgressStore(const QString& directory, QObject* parent)
    : ProgressStore(
          directory, nullptr, AtomicFile::write, AtomicFile::write,
          [] { return QDateTime::currentDateTimeUtc(); }, parent) {}

ProgressStore::ProgressStore(const QString& directory, Scheduler schedule, FileWriter writer,
                             FileWriter backupWriter, Now now, QObject* parent)
    : QObject(parent)
    , m_file(QDir(directory).filePath(fileName), std::move(writer), std::move(backupWriter))
    , m_now(std::move(now))
    , m_debounce(schedule ? std::move(schedule) : liveScheduler(this), [this] { write(); }) {
    // The loaded record is not written at start-up: nothing changed, and the bytes of a partly
    // read file are kept before the first write that replaces it.
    m_progress.publish(load());
    // Comes after load(), since the refusal belongs to the same m_file that load() has just read.
    m_savingFails.publish(m_file.refusal().has_value());
}

// Makes no flush() call of its own; an owner that needs a waiting change on disk calls flush()
// first.
ProgressStore::~ProgressStore() = default;

// When update() returns false, neither the flag nor the timer is touched. Otherwise the quiet
// period starts again, so a burst of changes ends in one write.
void ProgressStore::setProgress(LearnProgress progress) {
    if (!m_progress.update(std::move(progress))) {
        return;
    }
    m_unsaved = true;
    m_debounce.restart(debounce);
}

Subscription ProgressStore::subscribe(std::function<void(const LearnProgress&)> receiver) const {
    return m_progress.subscribe(std::move(receiver));
}

Subscription ProgressStore::followSavingFails(std::function<void(bool)> receiver) const {
    return m_savingFails.subscribe(std::move(receiver));
}

// Cancelling first keeps the timer from firing a second write. After a failed write m_unsaved is
// still set, so calling this again retries.
void ProgressStore::flush() {
    m_debounce.cancel();
    if (m_unsaved) {
        write();
    }
}

QString ProgressStore::versionedBackupPath(std::int64_t version) const {
    return m_file.versionedCopyPath(version);
}

QString ProgressStore::stamp(const QDateTime& date) {
    return RecordFile::stamp(date);
}

std::expected<QByteArray, RecordFailure> ProgressStore::encode(const LearnProgress& progress) {
    const nlohmann::json json = progress.toJson();
    if (!allFinite(json)) {
        return std::unexpected(RecordFailure{
            RecordError::notEncodable, QStringLiteral("a stored number is not finite"), {}});
    }
    // Keys come from QStrings, so they are valid UTF-8; replace rather than throw all the same.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text + '\n');
}

// A missing file is the ordinary first start: it returns a fresh record with no log line and no
// m_unread entry.
LearnProgress ProgressStore::load() {
    m_file.removeStaleScratch(progressLog());
    auto bytes = m_file.read();
    if (!bytes) {
        if (bytes.error().error == RecordError::tooLarge) {
            qCCritical(progressLog, "progress unreadable, starting fresh: %s",
                       qUtf8Printable(describe(bytes.error())));
            // If the move fails, the entry names the original path, because the file is still
            // there.
            const auto aside = m_file.setAsideUnread();
            if (!aside) {
                logNotKept(aside.error());
            }
            m_unread.push_back({m_file.path(), describe(bytes.error()),
                                aside ? m_file.lastCopy() : m_file.path()});
        } else if (bytes.error().error != RecordError::missing) {
            // Permissions or I/O: the file may hold everything, so it is never written over.
            qCCritical(progressLog, "progress.json cannot be read, not saving: %s",
                       qUtf8Printable(describe(bytes.error())));
            m_unread.push_back({m_file.path(), describe(bytes.error()), m_file.path()});
        }
        return LearnProgress();
    }

    const nlohmann::json json = parseStoredDocument(*bytes);
    const LearnProgress::FileError noVersion = LearnProgress::FileError::makeUnknownVersion({});
    // Text that isn't JSON, a non-object such as [] and an absent version all get the same reason.
    if (json.is_discarded() || !json.is_object()) {
        return unreadable(*bytes, noVersion.description());
    }
    // Two layers: the outer one fails when the value can't be read, the inner one is empty when it
    // is absent. Only past both checks may **version be used.
    const auto version = JsonReader(json).optionalExactInteger("version");
    if (!version || !*version) {
        return unreadable(*bytes, noVersion.description());
    }
    if (**version > LearnProgress::fileVersion) {
        qCCritical(progressLog, "progress.json is from version %ld: kept aside, starting fresh",
                   static_cast<long>(**version));
        // This copy is named by version, not by time stamp as in unreadable().
        const auto kept = m_file.copyAsideVersioned(*bytes, **version);
        if (!kept) {
            logNotKept(kept.error());
        }
        m_unread.push_back({m_file.path(), QStringLiteral("a later version of Kestrune wrote it"),
                            kept ? m_file.lastCopy() : m_file.path(), true});
        return LearnProgress();
    }
    // A file already at fileVersion passes through here too.
    auto migrated = LearnProgress::migrate(json, **version);
    if (!migrated) {
        return unreadable(*bytes, migrated.error().description());
    }

    DroppedPieces dropped;
    auto progress = LearnProgress::fromJson(JsonReader(*migrated, {}, &dropped));
    if (!progress) {
        return unreadable(*bytes, describeRead(progress.error()));
    }
    if (dropped.count() > 0) {
        qCCritical(progressLog,
                   "progress.json: %ld pieces did not read (%s); the file is kept aside before "
                   "the next save",
                   static_cast<long>(dropped.count()),
                   qUtf8Printable(joinedNames(dropped.names(), 5)));
        // Holds the bytes as they were read, not the migrated JSON; write() has them set aside
        // through keepOriginal().
        m_file.holdOriginal(*std::move(bytes));
    }
    return *std::move(progress);
}

// The shared end for content that was read but can't be used. If no copy could be made, keptAt
// falls back to the file's own path.
LearnProgress ProgressStore::unreadable(const QByteArray& bytes, const QString& reason) {
    qCCritical(progressLog, "progress unreadable, starting fresh: %s", qUtf8Printable(reason));
    const auto kept = m_file.copyAsideStamped(bytes, m_now());
    if (!kept) {
        logNotKept(kept.error());
    }
    m_unread.push_back({.path = m_file.path(),
                        .reason = reason,
                        .keptAt = kept ? m_file.lastCopy() : m_file.path(),
                        .removedCopies = kept ? m_file.lastRemoved() : QStringList()});
    return LearnProgress();
}

void ProgressStore::write() {
    if (m_file.refusal()) {
        qCCritical(progressLog, "progress not saved: %s",
                   qUtf8Printable(notSaved({RecordError::refused, {}, {}})));
        return;
    }
    // Must precede the write, which would replace the only full copy of a partly read file.
    // Returning here leaves m_unsaved set, so the next change or flush() tries again.
    if (const auto kept = m_file.keepOriginal(m_now()); !kept) {
        logNotKept(kept.error());
        m_savingFails.update(true);
        qCCritical(progressLog, "progress not saved: the file as read could not be set aside yet");
        return;
    }
    // Encodes the record as it stands now, not as it was when the timer started. An encoding
    // failure writes nothing new and is reported like a disk failure.
    const auto written = m_file.write([this] { return encode(m_progress.value()); });
    if (!written) {
        qCCritical(progressLog, "progress not saved: %s",
                   qUtf8Printable(notSaved(written.error())));
        m_savingFails.update(true);
        return;
    }
    ++m_writes;
    // Cleared only after a successful write, so each earlier return leaves the change pending.
    m_unsaved = false;
    m_savingFails.update(false);
}

} // namespace kestrune
