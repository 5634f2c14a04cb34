/*
 * Copies a file by writing a temporary neighbour of the target, flushing it to disk and renaming
 * it into place. The write and rename steps come from m_steps, where the constructor has filled
 * any gap with the system call. Descriptors close themselves on early returns, while the copy is
 * closed explicitly because its close can still fail the save.
 */
#include "MorseApp/Share/SaveCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

namespace {

// Owns one descriptor; copying is barred because two owners would close the same number twice. A
// negative value means that opening failed or that it is already closed.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int get() const { return m_fd; }
    // Closes now, answering whether the close (which may report a late write error) held.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

bool copyAll(int from, int to, const SaveCopy::Steps& steps) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next call
        // starts at 40000 with 25536 left.
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t wrote =
                steps.write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            // Zero counts as failure too, or a write that makes no progress would loop forever.
            if (wrote <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
}

} // namespace

SaveCopy::Steps SaveCopy::systemSteps() {
    return {
        .write = [](int fd, const char* data, std::size_t size) { return ::write(fd, data, size); },
        .rename = [](const char* from, const char* to) { return std::rename(from, to); },
    };
}

SaveCopy::SaveCopy(Steps steps)
    : m_steps(std::move(steps)) {
    Steps system = systemSteps();
    if (!m_steps.write) {
        m_steps.write = std::move(system.write);
    }
    if (!m_steps.rename) {
        m_steps.rename = std::move(system.rename);
    }
}

// Staying in the target's folder keeps the rename within one directory, where it replaces the
// target in a single step.
QString SaveCopy::temporaryPath(const QString& target) {
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'-' + info.fileName();
}

bool SaveCopy::save(const QString& file, const QString& target) const {
    const Steps& steps = m_steps;
    Descriptor source(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0) {
        return false;
    }
    const QByteArray temporary = QFile::encodeName(temporaryPath(target));
    // O_EXCL refuses a name that already exists, so the unlink below can only hit a file created
    // here.
    Descriptor copy(
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (copy.get() < 0) {
        return false;
    }
    // The flush comes before the rename, so that the target's name is not given to data that has
    // yet to reach the disk.
    const bool whole = copyAll(source.get(), copy.get(), steps) && ::fsync(copy.get()) == 0;
    // The close stands first so that it runs even after a failed copy; the rename is reached only
    // when both held.
    if (!copy.close() || !whole ||
        steps.rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace kestrune
