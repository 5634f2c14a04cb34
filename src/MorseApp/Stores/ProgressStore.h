#pragma once

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/DebouncedWriter.h"
#include "MorseApp/Stores/RecordFile.h"
#include "MorseCore/Clock.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/Published.h"
#include "MorseCore/Subscription.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

namespace kestrune {

// The owner of the learner's record and its file "progress.json" in the data folder. It reads
// the file once when made and never destroys a file it cannot use: an unreadable file is copied
// to a time-stamped backup before it goes (one too large to be a record is moved to the first
// free "progress.json.bak", ".2.bak", ... unread), the file of a newer version is set aside under
// "progress.json.v<N>.bak" (or a free name beside it), a file read only partly is copied before
// it is first replaced, and a file that cannot be read at all is never written over. Changes are
// written 0.3 s after the last one, or at once by flush(). Scratch files that interrupted saves
// left beside it are removed when it reads. Main thread only: every operation, every publication
// and every scheduled action.
class ProgressStore : public QObject {
    Q_OBJECT

public:
    // The wall clock; it only stamps backups.
    using Now = std::function<QDateTime()>;

    // Quiet period between the last change and its write, in seconds.
    static constexpr double debounce = 0.3;
    // Time-stamped backups that remain after pruning.
    static constexpr int keptBackups = RecordFile::keptCopies;

    // Reads the file before it returns, with a live scheduler, AtomicFile::write for the record
    // and its backups, and the current time.
    explicit ProgressStore(const QString& directory, QObject* parent = nullptr);
    ProgressStore(const QString& directory, Scheduler schedule, FileWriter writer,
                  FileWriter backupWriter, Now now, QObject* parent = nullptr);
    // A pending write is dropped: the owner flushes at quit.
    ~ProgressStore() override;

    const LearnProgress& progress() const { return m_progress.value(); }
    // Publishes and, after the debounce, writes a record that differs from the current one; an
    // equal one changes nothing.
    void setProgress(LearnProgress progress);
    // The current record at once, then every different record set later.
    [[nodiscard]] Subscription subscribe(std::function<void(const LearnProgress&)> receiver) const;

    // True while the last save failed or saving is impossible for this run.
    bool savingFails() const { return m_savingFails.value(); }
    // The current flag at once, then each change.
    [[nodiscard]] Subscription followSavingFails(std::function<void(bool)> receiver) const;
    const QString& filePath() const { return m_file.path(); }
    // Successful writes of "progress.json" since the store was made.
    std::int64_t writes() const { return m_writes; }
    // The file it could not use when it read it, and where it is now.
    const std::vector<UnreadFile>& unread() const { return m_unread; }

    // Ends the pending wait and writes at once if something is unsaved.
    void flush();

    // "progress.json.v<version>.bak" beside the file: where the file of a newer version goes.
    QString versionedBackupPath(std::int64_t version) const;

    // "yyyyMMdd-HHmmss" in UTC: a stamp in local time repeats an hour when the clocks go back and
    // jumps with the time zone, and would sort a newer backup before an older one.
    static QString stamp(const QDateTime& date);

    // The record's bytes: pretty-printed JSON with sorted keys; an error for a number that is
    // not finite, which JSON cannot hold.
    static std::expected<QByteArray, RecordFailure> encode(const LearnProgress& progress);

private:
    LearnProgress load();
    // A file that does not read: copied to a time-stamped backup, then removed.
    LearnProgress unreadable(const QByteArray& bytes, const QString& reason);
    void write();

    Published<LearnProgress> m_progress{LearnProgress{}};
    Published<bool> m_savingFails{false};
    std::int64_t m_writes = 0;
    // Holds the file as read when some of it did not read, and refuses writes while the file
    // there could not be read or set aside.
    RecordFile m_file;
    Now m_now;
    DebouncedWriter m_debounce;
    bool m_unsaved = false;
    std::vector<UnreadFile> m_unread;
};

} // namespace kestrune
