#pragma once

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/DebouncedWriter.h"
#include "MorseApp/Stores/RecordFile.h"
#include "MorseCore/Published.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace kestrune {

// The owner of the live AppSettings record and of "settings.json" in the data folder: reads the
// file once when made, publishes every change, and writes the file 0.3 s after the last change
// or at once by flush(). A file that does not decode is set aside as "settings.json.bak" (one
// too large to be a record under the first free "settings.json.bak", ".2.bak", ...) and the
// defaults are used; a file that exists but cannot be read (or cannot be set aside) is never
// overwritten while this store lives. Scratch files that interrupted saves left beside it are
// removed when it reads. Main thread only: every operation and scheduled action.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    // Quiet period between the last change and the write, in seconds.
    static constexpr double debounce = 0.3;

    // Reads the file before it returns, with a live scheduler and AtomicFile::write. Nothing is
    // created or written here.
    explicit SettingsStore(const QString& directory, QObject* parent = nullptr);
    SettingsStore(const QString& directory, Scheduler schedule, FileWriter writer,
                  QObject* parent = nullptr);
    // A pending write is dropped: the owner flushes at quit.
    ~SettingsStore() override;

    const AppSettings& settings() const { return m_settings.value(); }
    // Publishes a record that differs from the current one and schedules its write; an equal one
    // changes nothing.
    void setSettings(const AppSettings& settings);
    // Changes one field in place (the pitch, say): one publication, like setSettings.
    void modify(const std::function<void(AppSettings&)>& change);
    // The current record at once, then every different record set later.
    [[nodiscard]] Subscription subscribe(std::function<void(const AppSettings&)> receiver);

    // Writes now if a write is waiting; otherwise leaves the file as it is.
    void flush();

    const QString& directory() const { return m_directory; }
    const QString& filePath() const { return m_file.path(); }
    QString backupPath() const { return m_file.path() + QStringLiteral(".bak"); }
    // Files written successfully since the store was made.
    int writes() const { return m_writes; }
    // True while the last save failed or saving is impossible for this run.
    bool savingFails() const { return m_savingFails.value(); }
    // The current flag at once, then each change.
    [[nodiscard]] Subscription followSavingFails(std::function<void(bool)> receiver) const;
    // The file it could not use when it read it, and where it is now.
    const std::vector<UnreadFile>& unread() const { return m_unread; }

    // Whether an identifier names one of the machine's finishes.
    static bool finishKnown(const QString& id);

private:
    AppSettings load();
    void write();

    QString m_directory;
    // Refuses writes while the file there could not be read or set aside.
    RecordFile m_file;
    DebouncedWriter m_debounce;
    int m_writes = 0;
    Published<bool> m_savingFails{false};
    std::vector<UnreadFile> m_unread;
    Published<AppSettings> m_settings;
};

} // namespace kestrune
