/*
 * Reads one record file, writes it through an injected writer, and moves or copies it aside when
 * its store cannot use it. Fallible steps return a RecordFailure, and a file that cannot be read
 * or set aside leaves a reason in m_refusal, which write() checks before anything else. The
 * set-aside methods also report through m_lastCopy and m_lastRemoved, which count only after a
 * success and until the next such call, so a caller reads them at once. The sweep for stale
 * scratch files stands apart and touches none of that state.
 */
#include "MorseApp/Stores/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrune {

namespace {

// The whole file at `path`, failing as `missing` only for "no such file".
std::expected<QByteArray, RecordFailure> readWhole(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A folder that may not be searched hides a file that is there: a store that took it
        // for missing would write over it.
        struct stat status {};
        // lstat() looks at a link itself, so a link whose target is gone counts as present and
        // comes back as `unreadable`, not `missing`. errno is read only after lstat() has failed,
        // since a success leaves it meaningless.
        const bool missing =
            ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
        return std::unexpected(RecordFailure{
            missing ? RecordError::missing : RecordError::unreadable, file.errorString(), {}});
    }
    // Told by its size before a byte is read: a huge file costs many times its size to parse.
    if (const qint64 size = file.size(); size > limit) {
        // A file of exactly `limit` bytes still passes. The divisor is 1024 * 1024, so 17,825,792
        // bytes are reported as 17.0 MB.
        return std::unexpected(RecordFailure{
            RecordError::tooLarge,
            QStringLiteral("it is %1 MB, larger than any record")
                .arg(QString::number(static_cast<double>(size) / (1024.0 * 1024.0), 'f', 1)),
            {}});
    }
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got and tells of a failure only through error(); without this
    // check a partial read would pass for the whole file.
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(RecordFailure{RecordError::unreadable, file.errorString(), {}});
    }
    return bytes;
}

// True only for a file with exactly these bytes. A failed read counts as different, so a caller
// never relies on a copy it could not compare.
bool holds(const QString& path, const QByteArray& bytes) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    // The length of `bytes` serves as the size limit: a longer file cannot be equal and is turned
    // down without being loaded.
    const auto existing = readWhole(path, std::max<qint64>(bytes.size(), 0));
    return existing && *existing == bytes;
}

} // namespace

QString describe(const RecordFailure& failure) {
    if (!failure.detail.isEmpty()) {
        return failure.detail;
    }
    // There is no default case, so a compiler can warn when a new RecordError has no words here.
    switch (failure.error) {
    case RecordError::missing:
        return QStringLiteral("no such file");
    case RecordError::unreadable:
        return QStringLiteral("it cannot be read");
    case RecordError::damaged:
        return QStringLiteral("it does not read");
    case RecordError::newer:
        return QStringLiteral("a later version wrote it");
    case RecordError::notSetAside:
        return QStringLiteral("no copy could be made");
    case RecordError::refused:
        return QStringLiteral("the file there could not be read or set aside");
    case RecordError::noFolder:
        return QStringLiteral("the folder could not be made");
    case RecordError::notEncodable:
        return QStringLiteral("the record cannot be written as JSON");
    case RecordError::notWritten:
        return QStringLiteral("the write failed");
    case RecordError::tooLarge:
        return QStringLiteral("it is larger than any record");
    }
    return {};
}

RecordFile::RecordFile(QString path, FileWriter writer, FileWriter copier, qint64 sizeLimit)
    : m_path(std::move(path))
    , m_writer(std::move(writer))
    , m_copier(std::move(copier))
    , m_sizeLimit(sizeLimit) {}

QString RecordFile::name() const {
    return QFileInfo(m_path).fileName();
}

// A `tooLarge` file causes no refusal here, so the caller has to call setAsideUnread() before it
// writes, or the write would replace that file.
std::expected<QByteArray, RecordFailure> RecordFile::read() {
    auto bytes = readWhole(m_path, m_sizeLimit);
    if (!bytes && bytes.error().error == RecordError::unreadable) {
        // There, but not readable: it may hold everything, so it is never written over.
        refuseWrites(bytes.error());
    }
    return bytes;
}

// The writer is reached only with complete bytes, so a failed encode leaves the file on disk
// untouched. A failure here records no refusal, and a later call may try again.
std::expected<void, RecordFailure> RecordFile::write(const Encode& encode) const {
    if (m_refusal) {
        // The kind stored in the refusal, such as `unreadable`, is swapped for `refused`, so a
        // caller can tell a write that was not tried from one that failed.
        return std::unexpected(RecordFailure{RecordError::refused, m_refusal->detail, {}});
    }
    if (auto folder = makeFolder(); !folder) {
        return folder;
    }
    const auto bytes = encode();
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (const auto written = m_writer(*bytes, m_path); !written) {
        return std::unexpected(
            RecordFailure{RecordError::notWritten, describe(written.error()), {}});
    }
    return {};
}

std::expected<void, RecordFailure> RecordFile::write(const QByteArray& bytes) const {
    // The lambda borrows `bytes` by reference, which holds because the other overload calls it
    // before returning and does not keep it.
    return write([&bytes] { return std::expected<QByteArray, RecordFailure>(bytes); });
}

std::expected<void, RecordFailure> RecordFile::makeFolder() const {
    if (const auto made = AtomicFile::makeFolder(QFileInfo(m_path).path()); !made) {
        return std::unexpected(RecordFailure{RecordError::noFolder, describe(made.error()), {}});
    }
    return {};
}

// No method of the class clears m_refusal, so a refusal lasts as long as the object. A copy of the
// object made earlier does not learn of it.
void RecordFile::refuseWrites(RecordFailure why) {
    if (!m_refusal) {
        m_refusal = std::move(why);
    }
}

// The failure is copied into the refusal first and moved out second; the other order would store
// an emptied one.
std::expected<void, RecordFailure> RecordFile::failAside(RecordFailure failure) {
    refuseWrites(failure);
    return std::unexpected(std::move(failure));
}

std::expected<void, RecordFailure> RecordFile::setAsideReplacing(const QByteArray& bytes) {
    // rename() swaps the old copy for the whole file in one step, so the old copy goes only
    // when the new one is in place and the file never goes before its copy exists.
    const QString backup = m_path + QStringLiteral(".bak");
    // Set before the outcome is known, so after a failure lastCopy() names a backup that was not
    // made. Callers check the result first.
    m_lastCopy = backup;
    m_lastRemoved.clear();
    // Asked before the rename, because afterwards the name is taken in either case. When an older
    // copy was replaced, its entry in m_lastRemoved is the same path as m_lastCopy.
    const bool replacing = AtomicFile::occupied(backup);
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(backup).constData()) ==
        0) {
        if (replacing) {
            m_lastRemoved.append(backup);
        }
        return {};
    }
    // errno is turned into words at once, before the copier or another call can change it.
    const QString moveError = describe(FileError::fromErrno(errno));
    const QString backupName = QFileInfo(backup).fileName();
    if (const auto copied = m_copier(bytes, backup); !copied) {
        // The two errors part here, which is why failAside() is not used: the refusal that later
        // writes quote holds the copier's error, while the caller gets the rename's.
        refuseWrites({RecordError::notSetAside, describe(copied.error()), backupName});
        return std::unexpected(RecordFailure{RecordError::notSetAside, moveError, backupName});
    }
    // The copy exists, so a file left behind here may safely be written over later.
    QFile::remove(m_path);
    if (replacing) {
        m_lastRemoved.append(backup);
    }
    return {};
}

std::expected<void, RecordFailure> RecordFile::moveAside(const QByteArray& bytes) {
    return moveToFreeName(&bytes);
}

std::expected<void, RecordFailure> RecordFile::setAsideUnread() {
    return moveToFreeName(nullptr);
}

// The loop has no upper bound; it ends at the first free name, at a copy with the same bytes, or
// at a move that fails for good. With "a.json.bak" and "a.json.2.bak" taken by other contents,
// "a.json" goes to "a.json.3.bak".
std::expected<void, RecordFailure> RecordFile::moveToFreeName(const QByteArray* bytes) {
    m_lastRemoved.clear();
    for (int n = 1;; ++n) {
        const QString candidate =
            n == 1 ? m_path + QStringLiteral(".bak") : m_path + QStringLiteral(".%1.bak").arg(n);
        if (!AtomicFile::occupied(candidate)) {
            const auto moved = AtomicFile::moveWithoutReplacing(m_path, candidate);
            if (moved) {
                m_lastCopy = candidate;
                return {};
            }
            // Trying the next number helps only if both names exist. If the candidate is still
            // free, the move failed for another reason, and if m_path is gone there is nothing to
            // move; going on regardless could loop without end.
            if (AtomicFile::occupied(candidate) && AtomicFile::occupied(m_path)) {
                continue; // taken since it was checked
            }
            return failAside({RecordError::notSetAside, describe(moved.error()),
                              QFileInfo(candidate).fileName()});
        }
        // `bytes` is null for a file that was not read, so then no candidate is compared and each
        // taken name is passed over.
        if (bytes && holds(candidate, *bytes)) {
            m_lastCopy = candidate;
            QFile::remove(m_path);
            return {};
        }
    }
}

std::expected<void, RecordFailure> RecordFile::copyAsideStamped(const QByteArray& bytes,
                                                                const QDateTime& now) {
    // keepStamped() does not refuse writes by itself; failAside() adds that here because the
    // damaged file is still in place and may be the only copy.
    if (auto kept = keepStamped(bytes, now); !kept) {
        return failAside(kept.error());
    }
    QFile::remove(m_path);
    return {};
}

// Version 7 of "a.json" gives "a.json.v7.bak". scratchNames() spells out the same form, so the two
// have to change together.
QString RecordFile::versionedCopyPath(std::int64_t version) const {
    return m_path + QStringLiteral(".v%1.bak").arg(version);
}

std::expected<void, RecordFailure> RecordFile::copyAsideVersioned(const QByteArray& bytes,
                                                                  std::int64_t version) {
    // Each launch on a newer file that was not replaced sets it aside again: the same bytes
    // reuse their copy, different ones never replace an earlier copy.
    m_lastRemoved.clear();
    const QString first = versionedCopyPath(version);
    QString path = first;
    // Stops at a free name or at a copy that already holds these bytes; keepCopy() then writes the
    // first and reuses the second.
    for (int counter = 2; AtomicFile::occupied(path) && !holds(path, bytes); ++counter) {
        // chopped(4) takes off ".bak", so "a.json.v7.bak" becomes "a.json.v7-2.bak". Building from
        // `first` and not from `path` keeps the suffixes from piling up as "-2-3".
        path = first.chopped(4) + QStringLiteral("-%1.bak").arg(counter);
    }
    if (auto kept = keepCopy(bytes, path); !kept) {
        return failAside(kept.error());
    }
    return {};
}

// A failure sets no refusal, so it is up to the caller to hold back the write that would replace
// the original.
std::expected<void, RecordFailure> RecordFile::keepOriginal(const QDateTime& now) {
    if (!m_original) {
        return {};
    }
    if (auto kept = keepStamped(*m_original, now); !kept) {
        return kept;
    }
    m_original.reset();
    return {};
}

// The fields are zero-padded to a fixed width, so sorting stamps as text sorts them by time;
// pruneStamped() relies on that and on the 8 and 6 digits. 09:08:09 at two hours ahead of UTC ends
// in "070809".
QString RecordFile::stamp(const QDateTime& time) {
    const QDateTime utc = time.toUTC();
    const QDate day = utc.date();
    const QTime clock = utc.time();
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d", day.year(), day.month(), day.day(),
                             clock.hour(), clock.minute(), clock.second());
}

std::expected<void, RecordFailure> RecordFile::keepStamped(const QByteArray& bytes,
                                                           const QDateTime& now) {
    m_lastRemoved.clear();
    const QString base = m_path + QLatin1Char('.') + stamp(now);
    QString path = base + QStringLiteral(".bak");
    // Two copies in the same second share a stamp, so the second gets "-2". A taken name is passed
    // over here even if its bytes are the same.
    for (int counter = 2; AtomicFile::occupied(path); ++counter) {
        path = base + QStringLiteral("-%1.bak").arg(counter);
    }
    if (auto kept = keepCopy(bytes, path); !kept) {
        return kept;
    }
    // Pruning waits until the new copy exists, so a failed copy costs no older one.
    pruneStamped(path);
    return {};
}

// Neither clears m_lastRemoved nor refuses writes on failure; both are left to the callers, which
// differ in whether a failure must block writes.
std::expected<void, RecordFailure> RecordFile::keepCopy(const QByteArray& bytes,
                                                        const QString& path) {
    const QFileInfo target(path);
    if (target.isDir()) {
        return std::unexpected(RecordFailure{
            RecordError::notSetAside, QStringLiteral("a folder is in the way"), target.fileName()});
    }
    if (holds(path, bytes)) {
        m_lastCopy = path;
        return {};
    }
    if (const auto written = m_copier(bytes, path); !written) {
        return std::unexpected(
            RecordFailure{RecordError::notSetAside, describe(written.error()), target.fileName()});
    }
    m_lastCopy = path;
    return {};
}

void RecordFile::pruneStamped(const QString& justKept) {
    const QFileInfo record(m_path);
    const QDir dir = record.dir();
    // Group 1 is the stamp and group 3 the counter. The anchors and the escaped name keep
    // "a.json.bak", "a.json.2.bak" and "a.json.v7.bak" out of the pruning.
    const QRegularExpression pattern(QLatin1Char('^') +
                                     QRegularExpression::escape(record.fileName()) +
                                     QStringLiteral("\\.(\\d{8}-\\d{6})(-(\\d+))?\\.bak$"));
    struct Copy {
        QString stamp;
        long long counter = 1;
        QString name;
    };
    std::vector<Copy> copies;
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::Dirs |
                                            QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        bool fits = false;
        // A name without a counter captures an empty string, which does not convert, so it counts
        // as 1 and sorts before "-2" of the same second. A number too big for the type also
        // becomes 1.
        const long long counter = match.captured(3).toLongLong(&fits);
        copies.push_back({match.captured(1), fits ? counter : 1, name});
    }
    // Counters are compared as numbers because as text "-10" would come before "-2" and the wrong
    // copy would count as oldest.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return std::tie(a.stamp, a.counter) < std::tie(b.stamp, b.counter);
    });
    // The copy just made is never pruned: with the clock set back it sorts first, and it may be
    // the only copy of what the file held.
    const QString keptName = QFileInfo(justKept).fileName();
    // Taken out of the list, the new copy still uses one of the `keptCopies` places, so four
    // others may stay.
    std::erase_if(copies, [&](const Copy& copy) { return copy.name == keptName; });
    const std::size_t others = keptCopies - 1;
    // With six others, the two oldest go and four remain. The size is compared first because the
    // subtraction is unsigned: with three others, 3 - 4 would wrap to a huge number and the loop
    // would run past the end.
    for (std::size_t i = 0; copies.size() > others && i < copies.size() - others; ++i) {
        const QString older = dir.filePath(copies[i].name);
        if (QFile::remove(older)) {
            m_lastRemoved.append(older);
        }
    }
}

void RecordFile::removeStaleScratch(const QLoggingCategory& log) const {
    const QFileInfo record(m_path);
    removeStaleScratch(record.path(), scratchNames(QRegularExpression::escape(record.fileName())),
                       log);
}

// `recordName` goes into the pattern as it is, so a literal file name has to be escaped by the
// caller. The optional group lists the copy names this class makes; a new form of copy name needs
// an entry, or its scratch files stay behind.
QRegularExpression RecordFile::scratchNames(const QString& recordName) {
    // Only the atomic writer's own template: a name of the user's that merely ends in six
    // letters or digits ("progress.json.backup") is never taken.
    return QRegularExpression(
        QStringLiteral("^(?:%1)(?:\\.bak|\\.\\d+\\.bak|\\.\\d{8}-\\d{6}(?:-\\d+)?\\.bak|"
                       "\\.v\\d+(?:-\\d+)?\\.bak)?%2[0-9A-Za-z]{%3}$")
            .arg(recordName,
                 QRegularExpression::escape(QString::fromLatin1(AtomicFile::scratchMarker)))
            .arg(AtomicFile::scratchRandomLength));
}

int RecordFile::removeStaleScratch(const QString& folder, const QRegularExpression& names,
                                   const QLoggingCategory& log) {
    const QDir dir(folder);
    // A folder that does not exist gives an empty list, so the sweep returns 0.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int removed = 0;
    for (const QString& name : entries) {
        if (!names.match(name).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // lstat: a link is looked at, not followed; only a plain file is ever removed.
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // The nanosecond part may be negative and corrects the whole seconds: 100.2 s against 39.9
        // s is 61 - 0.7 = 60.3, just old enough to remove.
        const double age = static_cast<double>(now.tv_sec - status.st_mtim.tv_sec) +
                           static_cast<double>(now.tv_nsec - status.st_mtim.tv_nsec) / 1e9;
        // A file time ahead of the clock gives a negative age, so that file stays too.
        if (age <= scratchAge) {
            continue; // perhaps a write in progress
        }
        // unlink() removes a link that took the file's place since, never what it points to.
        if (::unlink(path.constData()) == 0) {
            ++removed;
        } else {
            // A file that cannot be removed is only logged; the sweep goes on with the rest.
            qCWarning(log, "%s: a stale scratch file could not be removed: %s",
                      qUtf8Printable(name), std::strerror(errno));
        }
    }
    if (removed > 0) {
        qCInfo(log, "removed %d stale scratch files of interrupted saves", removed);
    }
    return removed;
}

} // namespace kestrune
