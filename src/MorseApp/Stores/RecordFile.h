#pragma once

#include "MorseApp/Stores/AtomicFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

class QLoggingCategory;
class QRegularExpression;

namespace kestrune {

// Why a record file was not read, set aside or written.
enum class RecordError {
    missing,      // no such file (ENOENT): not the same as a file that cannot be read
    unreadable,   // something is there that cannot be read: permissions, I/O, a folder
    damaged,      // it was read but does not decode
    newer,        // it was read but a later version wrote it
    notSetAside,  // no copy of it could be made beside it
    refused,      // not written: the file there is unreadable or could not be set aside
    noFolder,     // the folder it goes in could not be made
    notEncodable, // the record holds what JSON cannot, such as a number that is not finite
    notWritten,   // the writer failed; the old file stands
    tooLarge,     // larger than any record can be: refused before it is read
};

// A failure and the words that explain it: the platform's, the decoder's or the encoder's.
struct RecordFailure {
    RecordError error = RecordError::notWritten;
    QString detail;
    // The file's name when it is not the record's own: the copy that could not be made.
    QString file;

    friend bool operator==(const RecordFailure&, const RecordFailure&) = default;
};

// A file a store could not use when it read it, and where what it held is now: for the notice
// that tells the user once at start-up.
struct UnreadFile {
    QString path;       // the file as it was found
    QString reason;     // why it could not be used
    QString keptAt;     // where its bytes are now: the copy, or `path` when it stays in place
    bool newer = false; // a later version wrote it
    // Older copies that went to make room for this one: the copy it replaced under the same
    // name, or the oldest time-stamped copies pruned.
    QStringList removedCopies{};

    friend bool operator==(const UnreadFile&, const UnreadFile&) = default;
};

// What a log line says for a failure: its detail, or a few words for its kind when it has none.
// Each store puts its own start before it ("settings not saved: ").
QString describe(const RecordFailure& failure);

// One record file of a store and the copies kept beside it: reads it, tells a missing file from
// one that is there but cannot be read, sets a damaged or newer file aside, writes it whole or
// not at all, and refuses every write once the file there may be the only copy of what it
// holds. A value: the thread that owns it uses it, and a copy may write on another thread (the
// drafts' worker does). Every copy goes through `copier`, the record through `writer`.
class RecordFile {
public:
    using Encode = std::function<std::expected<QByteArray, RecordFailure>()>;

    // Time-stamped copies of one file that remain after pruning.
    static constexpr int keptCopies = 5;
    // Seconds after which a scratch file of an interrupted write is surely abandoned.
    static constexpr int scratchAge = 60;
    // A file above its limit is no record of ours: parsing it whole would cost many times its
    // size in memory. Settings and the learning record stay far below a megabyte; a Library
    // item with the longest tape a session keeps is a few megabytes, and an item or a draft
    // also holds text of the user's own length, so theirs is wider.
    static constexpr qint64 largestRecord = 16LL * 1024 * 1024;
    static constexpr qint64 largestItem = 64LL * 1024 * 1024;

    RecordFile(QString path, FileWriter writer, FileWriter copier,
               qint64 sizeLimit = largestRecord);

    const QString& path() const { return m_path; }
    QString name() const;

    // The whole file; fails as `missing`, `unreadable`, or `tooLarge` (above the size limit,
    // told by its size before anything is read). An unreadable file refuses every later write;
    // one too large is set aside with setAsideUnread().
    std::expected<QByteArray, RecordFailure> read();

    // Makes the folder, asks for the bytes and writes them. A refused file fails as `refused`
    // (with the refusal's detail) before anything is made or encoded.
    std::expected<void, RecordFailure> write(const Encode& encode) const;
    std::expected<void, RecordFailure> write(const QByteArray& bytes) const;
    // The folder the file goes in, with its missing parents.
    std::expected<void, RecordFailure> makeFolder() const;

    // Why writes are refused, if they are; the first reason given stands.
    const std::optional<RecordFailure>& refusal() const { return m_refusal; }
    void refuseWrites(RecordFailure why);

    // Setting a damaged or newer file aside. When no copy could be made the file stays, and
    // writes are refused.
    //
    // "<name>.bak", replacing an older copy in one step: moved, or copied and then removed.
    // Fails with the move's error.
    std::expected<void, RecordFailure> setAsideReplacing(const QByteArray& bytes);
    // The first free of "<name>.bak", "<name>.2.bak", ...: moved, never over another file; a
    // copy already there with the same bytes stands for it.
    std::expected<void, RecordFailure> moveAside(const QByteArray& bytes);
    // The first free of "<name>.bak", "<name>.2.bak", ...: moved, never copied and never over
    // another file, for a file whose bytes were not read. When it cannot be moved the file
    // stays, and writes are refused.
    std::expected<void, RecordFailure> setAsideUnread();
    // Where the last set-aside or kept copy went.
    const QString& lastCopy() const { return m_lastCopy; }
    // The older copies that the last set-aside or kept copy replaced or pruned.
    const QStringList& lastRemoved() const { return m_lastRemoved; }

    // A time-stamped copy (see keepStamped), then the file is removed.
    std::expected<void, RecordFailure> copyAsideStamped(const QByteArray& bytes,
                                                        const QDateTime& now);
    // "<name>.v<N>.bak" or the first free "<name>.v<N>-2.bak", ...: copied, and the file stays.
    // A copy already there with the same bytes is used again.
    std::expected<void, RecordFailure> copyAsideVersioned(const QByteArray& bytes,
                                                          std::int64_t version);
    QString versionedCopyPath(std::int64_t version) const;

    // The bytes of a partly read file, kept in a time-stamped copy before the first write.
    void holdOriginal(QByteArray bytes) { m_original = std::move(bytes); }
    // Copies the held bytes and forgets them; nothing to do when none are held. A failure
    // keeps them for the next try.
    std::expected<void, RecordFailure> keepOriginal(const QDateTime& now);

    // "yyyyMMdd-HHmmss" in UTC: a local stamp repeats an hour when the clocks go back, jumps
    // with the time zone, and would sort a newer copy before an older one.
    static QString stamp(const QDateTime& time);

    // Removes the scratch files that killed writes of this record and its copies left in its
    // folder (see the static form). Before the store's first write.
    void removeStaleScratch(const QLoggingCategory& log) const;
    // Removes, in `folder`, the regular files whose names match `names` and that were last
    // changed over `scratchAge` seconds ago; symbolic links and folders stay, and no link is
    // followed. Logs how many went in `log`, and returns it.
    static int removeStaleScratch(const QString& folder, const QRegularExpression& names,
                                  const QLoggingCategory& log);
    // The names of those scratch files for records whose names match `recordName` (a
    // regular expression without anchors): the atomic writer's "<target>.kestrune-save-XXXXXX",
    // six letters or digits, for the record or one of the copies named above. Files left under
    // an older template ("<target>.XXXXXX") stay: they cannot be told from the user's own.
    static QRegularExpression scratchNames(const QString& recordName);

private:
    // Time-stamped, under the first free name "<name>.<stamp>.bak", "<name>.<stamp>-2.bak",
    // ...; then only the newest `keptCopies` of them remain, never counting this one out.
    std::expected<void, RecordFailure> keepStamped(const QByteArray& bytes, const QDateTime& now);
    std::expected<void, RecordFailure> keepCopy(const QByteArray& bytes, const QString& path);
    void pruneStamped(const QString& justKept);
    std::expected<void, RecordFailure> failAside(RecordFailure failure);
    // Moves the file to the first free "<name>.bak", "<name>.<n>.bak"; a copy there with the
    // same `bytes` (when given) stands for it.
    std::expected<void, RecordFailure> moveToFreeName(const QByteArray* bytes);

    QString m_path;
    FileWriter m_writer;
    FileWriter m_copier;
    std::optional<RecordFailure> m_refusal;
    std::optional<QByteArray> m_original;
    QString m_lastCopy;
    QStringList m_lastRemoved;
    qint64 m_sizeLimit = largestRecord;
};

} // namespace kestrune
