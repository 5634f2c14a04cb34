#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <utility>

// Helpers for the store tests: files on real temporary folders, the log lines the stores write,
// bounded waits, and ordinary file permissions for a test that runs as root.

namespace kestrune::test {

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file of the given version whose `key` holds arrays nested a million deep: valid JSON, but far
// past what any store reads, and deep enough to exhaust the stack of anything that recurses over
// it.
inline QByteArray nestedFar(const char* key, int version = 1) {
    constexpr qsizetype depth = 1'000'000;
    return "{\"version\": " + QByteArray::number(version) + ", \"" + key +
           "\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

// Every name in a folder, sorted, hidden ones included.
inline QStringList namesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Runs the event loop until the condition holds or the deadline passes; the condition's value.
// The default bound is what a machine busy with other work meets, so only a failing run waits
// it out.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The messages written under "com.vantorel.kestrune.*" while it lives, from any thread.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        std::lock_guard lock(mutex());
        return m_lines;
    }
    void clear() {
        std::lock_guard lock(mutex());
        m_lines.clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(mutex());
        if (current() && context.category &&
            QByteArray(context.category).startsWith("com.vantorel.kestrune")) {
            current()->m_lines.append(message);
        }
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static LogCapture*& current() {
        static LogCapture* instance = nullptr;
        return instance;
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Tests run as root, whose capabilities let it read and write past permission bits. While this
// lives the calling thread (and the threads it starts) gives up those capabilities, so that a
// folder made read-only with chmod really refuses writes. Capabilities are per thread on Linux;
// the destructor takes them back.
class OrdinaryPermissions {
public:
    OrdinaryPermissions() {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok) {
            return;
        }
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        const unsigned overrides =
            (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER);
        reduced[0].effective &= ~overrides;
        m_ok = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~OrdinaryPermissions() {
        if (m_ok) {
            syscall(SYS_capset, &m_header, m_saved);
        }
    }
    OrdinaryPermissions(const OrdinaryPermissions&) = delete;
    OrdinaryPermissions& operator=(const OrdinaryPermissions&) = delete;

    bool active() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// Restores a path's permission bits when it goes.
class ChmodScope {
public:
    ChmodScope(QString path, QFile::Permissions permissions)
        : m_path(std::move(path))
        , m_saved(QFile::permissions(m_path)) {
        QFile::setPermissions(m_path, permissions);
    }
    ~ChmodScope() { QFile::setPermissions(m_path, m_saved); }
    ChmodScope(const ChmodScope&) = delete;
    ChmodScope& operator=(const ChmodScope&) = delete;

private:
    QString m_path;
    QFile::Permissions m_saved;
};

} // namespace kestrune::test
