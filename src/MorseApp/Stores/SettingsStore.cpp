/*
 * Holds the application's settings in memory, publishes changes to them and saves them to
 * "settings.json" after a quiet period. The constructor loads the file before it returns and falls
 * back to the defaults when there is none or it cannot be used; an unusable one is set aside or
 * left in place, with an entry in m_unread. setSettings() and modify() change the published value
 * and restart the debounce, whose action is write(). Once RecordFile refuses writes, settings
 * still change in memory but saving keeps failing.
 */
#include "MorseApp/Stores/SettingsStore.h"

#include "MorseCore/FinishIds.h"

#include <QDir>
#include <QLoggingCategory>

#include <utility>

namespace kestrune {

namespace {

Q_LOGGING_CATEGORY(settingsLog, "com.vantorel.kestrune.settings")

// The one wording of a save that did not happen.
QString notSaved(const RecordFile& file, const RecordFailure& failure) {
    if (failure.error == RecordError::refused) {
        return QStringLiteral("%1 could not be read and is kept as it is (%2)")
            .arg(file.name(), failure.detail);
    }
    return describe(failure);
}

} // namespace

// The null scheduler makes the other constructor use liveScheduler(this).
SettingsStore::SettingsStore(const QString& directory, QObject* parent)
    : SettingsStore(directory, nullptr, AtomicFile::write, parent) {}

// `writer` is copied and not moved, because it serves both the record and its copies.
SettingsStore::SettingsStore(const QString& directory, Scheduler schedule, FileWriter writer,
                             QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_file(QDir(directory).filePath(QStringLiteral("settings.json")),
             writer ? writer : AtomicFile::write, writer ? writer : AtomicFile::write)
    , m_debounce(schedule ? std::move(schedule) : liveScheduler(this), [this] { write(); })
    , m_settings(AppSettings()) {
    // Starting from the file is no change: nothing is published as one, nothing is written.
    m_settings.publish(load());
    // Has to follow load(), which is where a refusal can arise; the flag is then right before the
    // first save is tried.
    m_savingFails.publish(m_file.refusal().has_value());
}

// Makes no call to flush(), so an owner that needs the last change on disk calls it first.
SettingsStore::~SettingsStore() = default;

bool SettingsStore::finishKnown(const QString& id) {
    return isFinishId(id);
}

// A missing file gives the defaults without a log line or an m_unread entry, as on a first run.
AppSettings SettingsStore::load() {
    m_file.removeStaleScratch(settingsLog());
    const auto bytes = m_file.read();
    if (!bytes) {
        if (bytes.error().error == RecordError::tooLarge) {
            qCCritical(settingsLog, "settings unreadable, using the defaults: %s",
                       qUtf8Printable(describe(bytes.error())));
            // No bytes were read, so there is nothing to copy from; the file can only be moved. On
            // failure RecordFile refuses writes, so the defaults do not replace it.
            const auto aside = m_file.setAsideUnread();
            if (!aside) {
                qCCritical(settingsLog, "settings could not be set aside, left in place: %s",
                           qUtf8Printable(describe(aside.error())));
            }
            m_unread.push_back({m_file.path(), describe(bytes.error()),
                                aside ? m_file.lastCopy() : m_file.path()});
        } else if (bytes.error().error != RecordError::missing) {
            // Something is there that may be the user's settings: the file refuses this run's
            // writes and is kept for a later run.
            qCCritical(settingsLog, "settings cannot be read, using the defaults: %s",
                       qUtf8Printable(describe(bytes.error())));
            // Nothing was moved, so the place where the bytes are now is the file's own path.
            m_unread.push_back({m_file.path(), describe(bytes.error()), m_file.path()});
        }
        return AppSettings();
    }
    auto decoded = AppSettings::read(*bytes, &SettingsStore::finishKnown);
    if (decoded) {
        return *std::move(decoded);
    }
    qCCritical(settingsLog, "settings unreadable, using the defaults: %s",
               decoded.error().description().c_str());
    // Replaces an earlier "settings.json.bak", whose path then appears in lastRemoved().
    const auto aside = m_file.setAsideReplacing(*bytes);
    if (!aside) {
        qCCritical(settingsLog, "settings could not be set aside, left in place: %s",
                   qUtf8Printable(describe(aside.error())));
    }
    // The result decides which path is reported, because lastCopy() names the intended backup even
    // when setting aside failed.
    m_unread.push_back({.path = m_file.path(),
                        .reason = QString::fromStdString(decoded.error().description()),
                        .keptAt = aside ? m_file.lastCopy() : m_file.path(),
                        .removedCopies = aside ? m_file.lastRemoved() : QStringList()});
    return AppSettings();
}

// Restarting the wait on each change means a run of quick changes ends in one write after the
// last.
void SettingsStore::setSettings(const AppSettings& settings) {
    if (m_settings.update(settings)) {
        m_debounce.restart(debounce);
    }
}

// `change` works on a copy, so subscribers see one finished result and not the steps between.
// Settings set from inside `change` would be overwritten by that copy.
void SettingsStore::modify(const std::function<void(AppSettings&)>& change) {
    AppSettings changed = m_settings.value();
    change(changed);
    setSettings(changed);
}

Subscription SettingsStore::subscribe(std::function<void(const AppSettings&)> receiver) {
    return m_settings.subscribe(std::move(receiver));
}

Subscription SettingsStore::followSavingFails(std::function<void(bool)> receiver) const {
    return m_savingFails.subscribe(std::move(receiver));
}

void SettingsStore::flush() {
    m_debounce.flush();
}

void SettingsStore::write() {
    // The value is encoded when the write runs, not when the change was made, so the file gets the
    // latest settings. RecordFile does not call this lambda if it refuses writes.
    const auto written = m_file.write([this]() -> std::expected<QByteArray, RecordFailure> {
        auto bytes = m_settings.value().encode();
        if (!bytes) {
            return std::unexpected(RecordFailure{
                RecordError::notEncodable, QString::fromStdString(bytes.error()), {}});
        }
        return *std::move(bytes);
    });
    if (!written) {
        qCCritical(settingsLog, "settings not saved: %s",
                   qUtf8Printable(notSaved(m_file, written.error())));
        // No retry is scheduled here; the settings stay in memory and the next change leads to
        // another attempt.
        m_savingFails.update(true);
        return;
    }
    ++m_writes;
    // Clears the flag a previous failed save may have set.
    m_savingFails.update(false);
}

} // namespace kestrune
