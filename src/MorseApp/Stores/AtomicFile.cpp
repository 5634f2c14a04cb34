#include "MorseApp/Stores/AtomicFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdio> // renameat2
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrune {

namespace {

QString describe(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace

std::expected<void, QString> AtomicFile::write(const QByteArray& bytes, const QString& path) {
    QSaveFile file(path);
    // Never fall back to writing into the live file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(file.errorString());
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(error);
    }
    // QSaveFile syncs the scratch file to disk before it renames it into place.
    if (!file.commit()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

std::expected<void, QString> AtomicFile::moveWithoutReplacing(const QString& from,
                                                              const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return {};
    }
    const int error = errno;
    if (error == EXDEV || error == EINVAL || error == ENOSYS) {
        // Another file system, or one without the flag: QFile::rename refuses an existing target
        // and copies across file systems.
        if (occupied(to)) {
            return std::unexpected(describe(EEXIST));
        }
        QFile file(from);
        if (!file.rename(to)) {
            return std::unexpected(file.errorString());
        }
        return {};
    }
    return std::unexpected(describe(error));
}

std::expected<void, QString> AtomicFile::makeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        return std::unexpected(QString::fromStdString(error.message()));
    }
    return {};
}

bool AtomicFile::occupied(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace kestrune
