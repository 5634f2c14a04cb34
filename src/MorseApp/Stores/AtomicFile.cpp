#include "MorseApp/Stores/AtomicFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cerrno>
#include <cstdio> // renameat2
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrune {

namespace {

// Qt's words for an errno, as QFile::errorString gives them for the stores' reads: the common
// ones in Qt's own (translatable) words, the rest in the C library's.
QString platformText(int error) {
    return qt_error_string(error);
}

} // namespace

FileError FileError::fromErrno(int errorNumber) {
    return {errorNumber == EEXIST ? FileErrorKind::exists : FileErrorKind::system, errorNumber};
}

QString describe(const FileError& error) {
    switch (error.kind) {
    case FileErrorKind::system:
        return platformText(error.errorNumber);
    case FileErrorKind::exists:
        return platformText(EEXIST);
    case FileErrorKind::notCopied:
        return error.errorNumber != 0 ? QStringLiteral("cannot copy across file systems: %1")
                                            .arg(platformText(error.errorNumber))
                                      : QStringLiteral("cannot copy across file systems");
    case FileErrorKind::notTrashed:
        return error.errorNumber != 0 ? platformText(error.errorNumber)
                                      : QStringLiteral("the trash refused the file");
    case FileErrorKind::readOnlyRun:
        return QStringLiteral("the data folder is open read-only");
    }
    return platformText(error.errorNumber);
}

QString AtomicFile::scratchPath(const QString& path) {
    static constexpr char letters[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString name = path + QLatin1StringView(scratchMarker);
    for (int i = 0; i < scratchRandomLength; ++i) {
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    }
    return name;
}

std::expected<void, FileError> AtomicFile::write(const QByteArray& bytes, const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    // A file there keeps its permissions; the scratch file is private until it has them.
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && ::access(target.constData(), W_OK) != 0) {
        return std::unexpected(FileError::fromErrno(errno));
    }
    // The scratch file's name is ours alone, so the start-up sweep never takes a user's file.
    QByteArray scratch;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        scratch = QFile::encodeName(scratchPath(path));
        fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            return std::unexpected(FileError::fromErrno(errno));
        }
    }
    if (fd < 0) {
        return std::unexpected(FileError{FileErrorKind::exists, EEXIST});
    }
    const auto fail = [&](int error) -> std::expected<void, FileError> {
        ::close(fd);
        ::unlink(scratch.constData());
        return std::unexpected(FileError::fromErrno(error));
    };
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return fail(errno);
    }
    // A write the disk cuts short fails here, and the old file stands.
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, static_cast<std::size_t>(left));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        if (done == 0) {
            return fail(ENOSPC);
        }
        data += done;
        left -= done;
    }
    // On disk before it takes the file's place: a crash leaves the old file or the new one.
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(scratch.constData());
        return std::unexpected(FileError::fromErrno(error));
    }
    if (::rename(scratch.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(scratch.constData());
        return std::unexpected(FileError::fromErrno(error));
    }
    return {};
}

std::expected<void, FileError> AtomicFile::moveWithoutReplacing(const QString& from,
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
            return std::unexpected(FileError{FileErrorKind::exists, EEXIST});
        }
        // Qt names no errno; the one its last failed call left is the likeliest cause.
        QFile file(from);
        errno = 0;
        if (!file.rename(to)) {
            return std::unexpected(FileError{FileErrorKind::notCopied, errno});
        }
        return {};
    }
    return std::unexpected(FileError::fromErrno(error));
}

std::expected<void, FileError> AtomicFile::makeFolder(const QString& path) {
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        // The file system library's codes are errno values on this platform.
        return std::unexpected(FileError{FileErrorKind::system, error.value()});
    }
    return {};
}

bool AtomicFile::occupied(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace kestrune
