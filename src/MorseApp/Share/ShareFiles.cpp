#include "MorseApp/Share/ShareFiles.h"

#include <QDir>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <filesystem>
#include <system_error>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

bool becomesSpace(char32_t c) {
    if (c == U'/' || c == U':' || c == U'\\') {
        return true;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:       // C0 and C1 controls, newlines among them
    case QChar::Other_Format:        // direction overrides, zero-width characters
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
    case QChar::Other_Surrogate:     // a lone half of a pair
        return true;
    default:
        return false;
    }
}

QString trimmedSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

// The start of each user-perceived character.
std::vector<qsizetype> graphemeStarts(const QString& text) {
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at <= text.size();
         at = finder.toNextBoundary()) {
        starts.push_back(at);
    }
    // `starts` holds each character's end; turn it into starts.
    std::vector<qsizetype> result;
    qsizetype previous = 0;
    for (const qsizetype end : starts) {
        result.push_back(previous);
        previous = end;
    }
    return result;
}

QString ending(ShareKind kind) {
    switch (kind) {
    case ShareKind::image:
        return QStringLiteral(".png");
    case ShareKind::audio:
        return QStringLiteral(".m4a");
    case ShareKind::squareVideo:
        return QStringLiteral(" (Square).mp4");
    case ShareKind::verticalVideo:
        break;
    }
    return QStringLiteral(" (Vertical).mp4");
}

// A folder that is ours alone: made with mode 0700, or, when it exists, a real folder (not a
// link) owned by us, its mode set to 0700.
std::expected<void, ShareFolderFailure> privateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        return {};
    }
    if (errno != EEXIST) {
        return std::unexpected(ShareFolderFailure{ShareFolderError::notMade, path, errno});
    }
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return std::unexpected(ShareFolderFailure{ShareFolderError::notOurs, path, 0});
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        return std::unexpected(ShareFolderFailure{ShareFolderError::notPrivate, path, errno});
    }
    return {};
}

// The lock's name while it is made: a sweep that found the lock unheld before its owner took it
// would take a folder being made for one whose owner died.
constexpr const char* newLockName = ".lock-new";

// Opens a folder itself, never a link in its place.
int openFolder(const char* path) {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Takes the lock of a new share folder; its descriptor, or -1 with errno set. Close-on-exec, so
// that a program the process starts never holds the folder.
int takeLock(const char* folder) {
    const int directory = openFolder(folder);
    if (directory == -1) {
        return -1;
    }
    int lock =
        ::openat(directory, newLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock != -1 && (::flock(lock, LOCK_EX) != 0 ||
                       ::renameat(directory, newLockName, directory, ShareFiles::lockName) != 0)) {
        const int error = errno;
        ::close(lock);
        lock = -1;
        errno = error;
    }
    const int error = errno;
    ::close(directory);
    errno = error;
    return lock;
}

// Whether a folder's lock is there and held by no open file: its owner ended without letting go.
// A lock let go of in time is unlinked before it is closed, so one taken here still linked was
// never let go of.
bool abandoned(const char* folder) {
    const int directory = openFolder(folder);
    if (directory == -1) {
        return false;
    }
    const int lock = ::openat(directory, ShareFiles::lockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(directory);
    if (lock == -1) {
        return false;
    }
    struct stat info {};
    const bool unheld = ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::fstat(lock, &info) == 0 &&
                        S_ISREG(info.st_mode) && info.st_nlink > 0;
    ::close(lock);
    return unheld;
}

} // namespace

ShareFolder::ShareFolder(QString path, int lock)
    : m_path(std::move(path))
    , m_lock(lock) {}

ShareFolder::ShareFolder(ShareFolder&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_lock(std::exchange(other.m_lock, -1)) {}

ShareFolder& ShareFolder::operator=(ShareFolder&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

ShareFolder::~ShareFolder() {
    release();
}

void ShareFolder::release() {
    if (m_lock == -1) {
        return;
    }
    // Unlinked while still held: a sweep that takes it after the close finds it gone.
    ::unlink(
        QFile::encodeName(m_path + u'/' + QLatin1StringView(ShareFiles::lockName)).constData());
    ::close(std::exchange(m_lock, -1));
}

ShareFiles::ShareFiles(QString root, Now now)
    : m_root(std::move(root))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); })) {}

QString ShareFiles::standardRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Kestrune-Share");
}

std::expected<ShareFolder, ShareFolderFailure> ShareFiles::folder() const {
    const QFileInfo root(m_root);
    if (!QDir().mkpath(root.absolutePath())) {
        return std::unexpected(
            ShareFolderFailure{ShareFolderError::noParents, root.absolutePath(), 0});
    }
    if (auto made = privateFolder(m_root); !made) {
        return std::unexpected(made.error());
    }
    const QString folder =
        m_root + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0) {
        return std::unexpected(ShareFolderFailure{ShareFolderError::notMade, folder, errno});
    }
    const int lock = takeLock(native.constData());
    if (lock == -1) {
        const int error = errno;
        remove(folder);
        return std::unexpected(ShareFolderFailure{ShareFolderError::notMade, folder, error});
    }
    return ShareFolder(folder, lock);
}

QString ShareFiles::fileName(const QString& name, ShareKind kind) {
    // 1. Separators, controls, format characters and line separators become spaces.
    QString text;
    text.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t scalar = QChar::surrogateToUcs4(c, name[i + 1]);
            if (becomesSpace(scalar)) {
                text += u' ';
            } else {
                text += c;
                text += name[i + 1];
            }
            ++i;
            continue;
        }
        text += becomesSpace(c.unicode()) ? QChar(u' ') : c;
    }
    // 2. Runs of spaces become one.
    while (text.contains(QStringLiteral("  "))) {
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    // 3, 4. No blanks at the ends and no leading dots: never a hidden file. Dots may come again
    // after the blanks between them (". .x"), so until none leads.
    text = trimmedSpaces(text);
    while (text.startsWith(u'.')) {
        qsizetype dots = 0;
        while (dots < text.size() && text[dots] == u'.') {
            ++dots;
        }
        text = trimmedSpaces(text.mid(dots));
    }
    // 5. At most 80 user-perceived characters.
    if (const std::vector<qsizetype> starts = graphemeStarts(text);
        std::ssize(starts) > maxNameCharacters) {
        text = trimmedSpaces(text.left(starts[maxNameCharacters]));
    }
    // 6. Under 240 bytes, a whole character at a time.
    if (text.toUtf8().size() >= maxNameBytes) {
        std::vector<qsizetype> starts = graphemeStarts(text);
        while (!starts.empty() && text.toUtf8().size() >= maxNameBytes) {
            text.truncate(starts.back());
            starts.pop_back();
        }
        text = trimmedSpaces(text);
    }
    if (text.isEmpty()) {
        text = QStringLiteral("Tape");
    }
    return text + ending(kind);
}

void ShareFiles::removeOld(double seconds) const {
    namespace fs = std::filesystem;
    const QByteArray root = QFile::encodeName(m_root);
    struct stat rootInfo {};
    // A root that is a link is not ours to clear.
    if (::lstat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        return;
    }
    const qint64 cutoff = m_now().toMSecsSinceEpoch() - static_cast<qint64>(seconds * 1000);
    std::error_code error;
    fs::directory_iterator entries(fs::path(root.toStdString()), error);
    if (error) {
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        struct stat info {};
        qint64 modified = 0; // the distant past when the date cannot be read
        if (::lstat(entry.path().c_str(), &info) == 0) {
            modified =
                static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
        }
        if (modified < cutoff) {
            std::error_code ignored;
            // remove_all does not follow links: a link goes, its target stays.
            fs::remove_all(entry.path(), ignored);
        }
    }
}

void ShareFiles::removeAbandoned() const {
    namespace fs = std::filesystem;
    const QByteArray root = QFile::encodeName(m_root);
    struct stat rootInfo {};
    if (::lstat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        return;
    }
    std::error_code error;
    fs::directory_iterator entries(fs::path(root.toStdString()), error);
    if (error) {
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        if (abandoned(entry.path().c_str())) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

void ShareFiles::remove(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                ignored);
}

} // namespace kestrune
