#include "MorseApp/Stores/ProgressStore.h"

#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(progressLog, "com.vantorel.kestrune.progress")

const QString fileName = QStringLiteral("progress.json");

QString describe(const LearnProgress::ReadError& error) {
    if (const auto* decode = std::get_if<DecodeError>(&error)) {
        return QString::fromStdString(decode->description());
    }
    return std::get<LearnProgress::FileError>(error).description();
}

QString joinedNames(const std::vector<std::string>& names, std::size_t limit) {
    QStringList shown;
    for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
        shown.append(QString::fromStdString(names[i]));
    }
    return shown.join(QStringLiteral(", "));
}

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

} // namespace

ProgressStore::ProgressStore(const QString& directory, QObject* parent)
    : ProgressStore(
          directory, nullptr, AtomicFile::write, AtomicFile::write,
          [] { return QDateTime::currentDateTimeUtc(); }, parent) {}

ProgressStore::ProgressStore(const QString& directory, Scheduler schedule, FileWriter writer,
                             FileWriter backupWriter, Now now, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_filePath(QDir(directory).filePath(fileName))
    , m_schedule(std::move(schedule))
    , m_writer(std::move(writer))
    , m_backupWriter(std::move(backupWriter))
    , m_now(std::move(now)) {
    if (!m_schedule) {
        m_schedule = liveScheduler(this);
    }
    // The loaded record is not written at start-up: nothing changed, and the bytes of a partly
    // read file are kept before the first write that replaces it.
    Loaded loaded = load();
    m_progress = std::move(loaded.progress);
    m_mayWrite = loaded.mayWrite;
    m_savingFails = !m_mayWrite;
}

ProgressStore::~ProgressStore() {
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
}

void ProgressStore::setProgress(LearnProgress progress) {
    const bool same = progress == m_progress;
    m_progress = std::move(progress);
    emit progressChanged(m_progress);
    if (same) {
        return;
    }
    m_unsaved = true;
    scheduleWrite();
}

void ProgressStore::flush() {
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
    if (m_unsaved) {
        write();
    }
}

QString ProgressStore::versionedBackupPath(std::int64_t version) const {
    return m_filePath + QStringLiteral(".v%1.bak").arg(version);
}

QString ProgressStore::stamp(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime clock = utc.time();
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d", day.year(), day.month(), day.day(),
                             clock.hour(), clock.minute(), clock.second());
}

std::expected<QByteArray, QString> ProgressStore::encode(const LearnProgress& progress) {
    const nlohmann::json json = progress.toJson();
    if (!allFinite(json)) {
        return std::unexpected(QStringLiteral("a stored number is not finite"));
    }
    // Keys come from QStrings, so they are valid UTF-8; replace rather than throw all the same.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(text + '\n');
}

ProgressStore::Loaded ProgressStore::load() {
    auto bytes = AtomicFile::read(m_filePath);
    if (!bytes) {
        if (bytes.error().missing) {
            return {LearnProgress(), true};
        }
        // Permissions or I/O: the file may hold everything, so it is never written over.
        qCCritical(progressLog, "progress.json cannot be read, not saving: %s",
                   qUtf8Printable(bytes.error().description));
        return {LearnProgress(), false};
    }

    const nlohmann::json json = parseStoredDocument(*bytes);
    const LearnProgress::FileError noVersion = LearnProgress::FileError::makeUnknownVersion({});
    if (json.is_discarded() || !json.is_object()) {
        return unreadable(*bytes, noVersion.description());
    }
    const auto version = JsonReader(json).optionalExactInteger("version");
    if (!version || !*version) {
        return unreadable(*bytes, noVersion.description());
    }
    if (**version > LearnProgress::fileVersion) {
        qCCritical(progressLog, "progress.json is from version %ld: kept aside, starting fresh",
                   static_cast<long>(**version));
        const bool kept = keep(*bytes, versionedKeepPath(**version, *bytes));
        return {LearnProgress(), kept};
    }
    auto migrated = LearnProgress::migrate(json, **version);
    if (!migrated) {
        return unreadable(*bytes, migrated.error().description());
    }

    DroppedPieces dropped;
    auto progress = LearnProgress::fromJson(JsonReader(*migrated, {}, &dropped));
    if (!progress) {
        return unreadable(*bytes, describe(progress.error()));
    }
    if (dropped.count() > 0) {
        qCCritical(progressLog,
                   "progress.json: %ld pieces did not read (%s); the file is kept aside before "
                   "the next save",
                   static_cast<long>(dropped.count()),
                   qUtf8Printable(joinedNames(dropped.names(), 5)));
        m_original = *std::move(bytes);
    }
    return {*std::move(progress), true};
}

ProgressStore::Loaded ProgressStore::unreadable(const QByteArray& bytes, const QString& reason) {
    qCCritical(progressLog, "progress unreadable, starting fresh: %s", qUtf8Printable(reason));
    const QString backup = freeBackupPath();
    if (!keep(bytes, backup)) {
        return {LearnProgress(), false};
    }
    QFile::remove(m_filePath);
    pruneBackups(backup);
    return {LearnProgress(), true};
}

void ProgressStore::scheduleWrite() {
    if (m_cancelPending) {
        std::exchange(m_cancelPending, nullptr)();
    }
    QPointer<ProgressStore> self(this);
    m_cancelPending = m_schedule(debounce, [self] {
        if (!self) {
            return;
        }
        self->m_cancelPending = nullptr;
        self->write();
    });
}

void ProgressStore::write() {
    if (!m_mayWrite) {
        qCCritical(progressLog, "progress not saved: the file there could not be set aside");
        return;
    }
    if (m_original) {
        const QString backup = freeBackupPath();
        if (!keep(*m_original, backup)) {
            setSavingFails(true);
            qCCritical(progressLog,
                       "progress not saved: the file as read could not be set aside yet");
            return;
        }
        m_original.reset();
        pruneBackups(backup);
    }
    std::expected<void, QString> written = AtomicFile::makeFolder(m_directory);
    if (written) {
        const auto bytes = encode(m_progress);
        written = bytes ? m_writer(*bytes, m_filePath) : std::unexpected(bytes.error());
    }
    if (!written) {
        qCCritical(progressLog, "progress not saved: %s", qUtf8Printable(written.error()));
        setSavingFails(true);
        return;
    }
    ++m_writes;
    m_unsaved = false;
    setSavingFails(false);
}

QString ProgressStore::freeBackupPath() const {
    const QString base = m_filePath + QLatin1Char('.') + stamp(m_now());
    QString path = base + QStringLiteral(".bak");
    for (int counter = 2; AtomicFile::occupied(path); ++counter) {
        path = base + QStringLiteral("-%1.bak").arg(counter);
    }
    return path;
}

QString ProgressStore::versionedKeepPath(std::int64_t version, const QByteArray& bytes) const {
    // Each launch on a newer file that was not replaced sets it aside again: the same bytes
    // reuse their copy, different ones never replace an earlier copy.
    const QString first = versionedBackupPath(version);
    QString path = first;
    for (int counter = 2; AtomicFile::occupied(path); ++counter) {
        if (QFileInfo(path).isFile()) {
            const auto existing = AtomicFile::read(path);
            if (existing && *existing == bytes) {
                return path;
            }
        }
        path = first.chopped(4) + QStringLiteral("-%1.bak").arg(counter);
    }
    return path;
}

bool ProgressStore::keep(const QByteArray& bytes, const QString& path) {
    const QFileInfo target(path);
    const QString name = target.fileName();
    if (target.isDir()) {
        qCCritical(progressLog, "cannot keep %s: a folder is in the way", qUtf8Printable(name));
        return false;
    }
    if (target.isFile()) {
        const auto existing = AtomicFile::read(path);
        if (existing && *existing == bytes) {
            return true;
        }
    }
    const auto written = m_backupWriter(bytes, path);
    if (!written) {
        qCCritical(progressLog, "cannot keep %s: %s", qUtf8Printable(name),
                   qUtf8Printable(written.error()));
        return false;
    }
    return true;
}

QStringList ProgressStore::backups() const {
    static const QRegularExpression pattern(
        QStringLiteral("^progress\\.json\\.(\\d{8}-\\d{6})(-(\\d+))?\\.bak$"));
    struct Backup {
        QString stamp;
        long long number = 1;
        QString path;
    };
    std::vector<Backup> found;
    const QDir dir(m_directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::Dirs |
                                            QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        bool fits = false;
        const long long number = match.captured(3).toLongLong(&fits);
        found.push_back({match.captured(1), fits ? number : 1, dir.filePath(name)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return std::tie(a.stamp, a.number) < std::tie(b.stamp, b.number);
    });
    QStringList paths;
    for (const Backup& backup : found) {
        paths.append(backup.path);
    }
    return paths;
}

void ProgressStore::pruneBackups(const QString& justKept) {
    QStringList older = backups();
    // With the clock set back the backup just made sorts first; it may be the only copy of what
    // the file held.
    older.removeAll(justKept);
    const qsizetype others = keptBackups - 1;
    for (qsizetype i = 0; i < older.size() - others; ++i) {
        QFile::remove(older[i]);
    }
}

void ProgressStore::setSavingFails(bool fails) {
    if (m_savingFails != fails) {
        m_savingFails = fails;
        emit savingFailsChanged(fails);
    }
}

} // namespace kestrune
