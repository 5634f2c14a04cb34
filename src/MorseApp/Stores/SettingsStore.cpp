#include "MorseApp/Stores/SettingsStore.h"

#include "MorseCore/FinishIds.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kestrune {

namespace {
Q_LOGGING_CATEGORY(settingsLog, "com.vantorel.kestrune.settings")
} // namespace

SettingsStore::SettingsStore(const QString& directory, QObject* parent)
    : SettingsStore(directory, nullptr, AtomicFile::write, parent) {}

SettingsStore::SettingsStore(const QString& directory, Scheduler schedule, FileWriter writer,
                             QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_filePath(QDir(directory).filePath(QStringLiteral("settings.json")))
    , m_writer(std::move(writer))
    , m_debounce(schedule ? std::move(schedule) : liveScheduler(this), [this] { write(); })
    , m_settings(AppSettings()) {
    if (!m_writer) {
        m_writer = AtomicFile::write;
    }
    // Starting from the file is no change: nothing is published as one, nothing is written.
    m_settings.publish(load());
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::finishKnown(const QString& id) {
    return isFinishId(id);
}

AppSettings SettingsStore::load() {
    const auto bytes = AtomicFile::read(m_filePath);
    if (!bytes) {
        if (!bytes.error().missing) {
            // Something is there that may be the user's settings: keep it for a later run.
            m_keepFile = bytes.error().description;
            qCCritical(settingsLog, "settings cannot be read, using the defaults: %s",
                       qUtf8Printable(bytes.error().description));
        }
        return AppSettings();
    }
    auto decoded = AppSettings::read(*bytes, &SettingsStore::finishKnown);
    if (decoded) {
        return *std::move(decoded);
    }
    qCCritical(settingsLog, "settings unreadable, using the defaults: %s",
               decoded.error().description().c_str());
    setAside(*bytes);
    return AppSettings();
}

void SettingsStore::setAside(const QByteArray& bytes) {
    // rename() swaps the old backup for the whole file in one step, so the backup is replaced
    // only by a complete copy and the file never goes before its copy exists.
    const QString backup = backupPath();
    if (std::rename(QFile::encodeName(m_filePath).constData(),
                    QFile::encodeName(backup).constData()) == 0) {
        return;
    }
    const QString moveError = QString::fromLocal8Bit(std::strerror(errno));
    const auto copied = m_writer(bytes, backup);
    if (!copied) {
        m_keepFile = copied.error();
        qCCritical(settingsLog, "settings could not be set aside, left in place: %s",
                   qUtf8Printable(moveError));
        return;
    }
    // The copy exists, so a file left behind here may safely be written over later.
    QFile::remove(m_filePath);
}

void SettingsStore::setSettings(const AppSettings& settings) {
    const AppSettings previous = m_settings.value();
    m_settings.publish(settings);
    if (!(settings == previous)) {
        m_debounce.restart(debounce);
    }
}

void SettingsStore::modify(const std::function<void(AppSettings&)>& change) {
    AppSettings changed = m_settings.value();
    change(changed);
    setSettings(changed);
}

Subscription SettingsStore::subscribe(std::function<void(const AppSettings&)> receiver) {
    return m_settings.subscribe(std::move(receiver));
}

void SettingsStore::flush() {
    m_debounce.flush();
}

void SettingsStore::write() {
    if (m_keepFile) {
        qCCritical(settingsLog, "settings not saved: %s",
                   qUtf8Printable(QStringLiteral("settings.json could not be read and is kept "
                                                 "as it is (%1)")
                                      .arg(*m_keepFile)));
        return;
    }
    if (const auto folder = AtomicFile::makeFolder(m_directory); !folder) {
        qCCritical(settingsLog, "settings not saved: %s", qUtf8Printable(folder.error()));
        return;
    }
    const auto bytes = m_settings.value().encode();
    if (!bytes) {
        qCCritical(settingsLog, "settings not saved: %s", bytes.error().c_str());
        return;
    }
    if (const auto written = m_writer(*bytes, m_filePath); !written) {
        qCCritical(settingsLog, "settings not saved: %s", qUtf8Printable(written.error()));
        return;
    }
    ++m_writes;
}

} // namespace kestrune
