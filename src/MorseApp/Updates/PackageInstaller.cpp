/*
 * Turns package bytes into a new version folder and points `current` at it. The same bytes are
 * read twice: `readEntries` checks the headers and links without touching the disk, then `unpack`
 * writes by following that checked list in the same order. Between the two, the build file found
 * in the first pass decides whether the package may go in at all. Files land in a scratch folder
 * inside the install root, which is renamed to its final name before the link is switched, so a
 * failure at any step leaves the old version in use.
 */
#include "MorseApp/Updates/PackageInstaller.h"

#include "MorseApp/Updates/UpdateChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace kestrune {

namespace {

constexpr auto currentLink = "current";
// Bounds the recursion in `staysInside`: two links that point at each other end in a refusal
// instead of an endless walk.
constexpr int maxLinkHops = 40;
// A build file is a few dozen bytes; anything much larger is not one.
constexpr qsizetype maxBuildFile = 4096;

// Lets unique_ptr free the reader on every return, the early error ones included.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveCloser>;

// Only xz and tar are enabled, so other formats fail to read. The reader works straight from the
// package's memory, which must outlive it.
Reader openPackage(const QByteArray& package) {
    Reader reader(archive_read_new());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), package.constData(),
                                 static_cast<size_t>(package.size())) != ARCHIVE_OK) {
        return nullptr;
    }
    return reader;
}

// The entry's path as components, "." dropped; none when it is absolute, empty or climbs.
std::optional<QStringList> components(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) {
        return std::nullopt;
    }
    QStringList parts;
    // "./bin//kestrune" gives bin, kestrune, and "./" gives an empty list, which callers take as
    // the top folder. "a/../b" is refused even though it would end up inside.
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return std::nullopt;
        }
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return parts;
}

// One checked header. The second pass takes path, type and mode from here instead of from the
// header it reads again. `linkTarget` is filled for symbolic links alone.
struct Entry {
    QStringList path;
    mode_t type = 0;
    mode_t mode = 0;
    QString linkTarget;
};

// Follows a link target from the link's folder through the archive's own links; whether every
// step stays inside the folder being unpacked.
bool staysInside(const QStringList& linkFolder, const QString& target,
                 const std::map<QString, QString>& links, int hops = 0) {
    if (target.startsWith(u'/') || hops > maxLinkHops) {
        return false;
    }
    // `at` is the folder reached so far, counted from the top of the package. For a link in `lib`
    // with the target "../share/x" it goes from lib to the top, then to share and share/x, and
    // stays inside; "../../x" would climb above the top and is refused.
    QStringList at = linkFolder;
    const QStringList steps = target.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step == QLatin1String(".")) {
            continue;
        }
        if (step == QLatin1String("..")) {
            if (at.isEmpty()) {
                return false;
            }
            at.removeLast();
            continue;
        }
        at << step;
        const auto link = links.find(at.join(u'/'));
        // A step that is itself a link is replaced by that link's target, with the remaining steps
        // put after it. If `lib` links to "usr/lib", then "lib/x" is walked again as "usr/lib/x".
        // This way a later ".." climbs from where the link leads, not from where it lies.
        if (link != links.end()) {
            at.removeLast();
            const QString rest = steps.mid(i + 1).join(u'/');
            const QString joined = rest.isEmpty() ? link->second : link->second + u'/' + rest;
            return staysInside(at, joined, links, hops + 1);
        }
    }
    return true;
}

// The result of the checking pass. `entries` leaves out the top folder and keeps the archive's
// order, which `unpack` relies on to match them by index.
struct Listing {
    std::vector<Entry> entries;
    std::optional<QByteArray> buildFile; // the bytes at PackageBuild::path, a regular file
};

// An entry's bytes, up to `most`; none when it holds more or cannot be read.
std::optional<QByteArray> readData(archive* reader, qsizetype most) {
    QByteArray bytes;
    char block[1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(reader, block, sizeof block);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        // Tested before appending, so memory use stays within the limit: with 4096 allowed, four
        // full blocks fit and one more byte gives none.
        if (bytes.size() + n > most) {
            return std::nullopt;
        }
        bytes.append(block, static_cast<qsizetype>(n));
    }
}

// The checking pass. It writes nothing, and the first bad entry ends it, so a package is accepted
// whole or not at all.
std::expected<Listing, InstallError> readEntries(const QByteArray& package) {
    Reader reader = openPackage(package);
    if (!reader) {
        return std::unexpected(InstallError::damaged);
    }
    std::vector<Entry> entries;
    std::optional<QByteArray> buildFile;
    bool buildFileSeen = false;
    std::map<QString, QString> links;
    archive_entry* header = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(header);
        const auto path = components(QString::fromUtf8(name ? name : ""));
        if (!path) {
            return std::unexpected(InstallError::unsafeEntry);
        }
        Entry entry{*path, archive_entry_filetype(header), archive_entry_perm(header), {}};
        // Asked for separately because a hard link can be reported with the type of a regular
        // file.
        if (archive_entry_hardlink(header) != nullptr) {
            return std::unexpected(InstallError::unsafeEntry);
        }
        if (entry.path.isEmpty()) {
            if (entry.type != AE_IFDIR) {
                return std::unexpected(InstallError::unsafeEntry);
            }
            continue; // the top folder itself
        }
        // For a/b/c this looks up a and a/b. It sees links listed earlier; a link listed after
        // files below its own path fails in `unpack`, where symlink meets the folder already
        // there.
        for (qsizetype depth = 1; depth < entry.path.size(); ++depth) {
            // Nothing is written through a link.
            if (links.contains(entry.path.mid(0, depth).join(u'/'))) {
                return std::unexpected(InstallError::unsafeEntry);
            }
        }
        if (entry.type == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.linkTarget = QString::fromUtf8(target ? target : "");
            if (entry.linkTarget.isEmpty()) {
                return std::unexpected(InstallError::unsafeEntry);
            }
            // Filed under its path in the package, the form in which `staysInside` and the parent
            // check look it up.
            links[entry.path.join(u'/')] = entry.linkTarget;
        } else if (entry.type != AE_IFREG && entry.type != AE_IFDIR) {
            return std::unexpected(InstallError::unsafeEntry);
        }
        const bool isBuildFile = entry.path.join(u'/') == QLatin1String(PackageBuild::path);
        // With two build files, the one checked might not be the one installed.
        if (isBuildFile && buildFileSeen) {
            return std::unexpected(InstallError::damaged);
        }
        buildFileSeen = buildFileSeen || isBuildFile;
        // Kept aside because `entry` is moved from on the next line.
        const mode_t type = entry.type;
        entries.push_back(std::move(entry));
        if (isBuildFile && type == AE_IFREG) {
            buildFile = readData(reader.get(), maxBuildFile);
            if (!buildFile) {
                // Empty bytes do not parse, so `install` ends with notAnnounced instead of
                // damaged.
                buildFile = QByteArray(); // too large to be one: read as no build at all
                if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
                    return std::unexpected(InstallError::damaged);
                }
            }
        } else if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
            // Passing over the data still reads through the compressed stream, so a package cut
            // short fails here, before anything is written.
            return std::unexpected(InstallError::damaged);
        }
    }
    // The loop ends on any status but ARCHIVE_OK, a warning included, and only a proper end of the
    // archive is accepted.
    if (status != ARCHIVE_EOF) {
        return std::unexpected(InstallError::damaged);
    }
    // Links are judged after the whole listing is read, because a target may lead through a link
    // that comes later.
    for (const Entry& entry : entries) {
        if (entry.type == AE_IFLNK &&
            !staysInside(entry.path.mid(0, entry.path.size() - 1), entry.linkTarget, links)) {
            return std::unexpected(InstallError::unsafeEntry);
        }
    }
    return Listing{std::move(entries), std::move(buildFile)};
}

// Turns errno into an error and never returns success. A full disk, for example, gives
// cannotWrite, while EEXIST gives damaged.
std::expected<void, InstallError> failure() {
    return std::unexpected(errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EROFS ||
                                   errno == EACCES
                               ? InstallError::cannotWrite
                               : InstallError::damaged);
}

// Writes the current entry's data to a new file. On an error the partial file stays behind, and
// `install` removes it with the whole scratch folder.
std::expected<void, InstallError> writeFile(archive* reader, const QByteArray& path, mode_t mode) {
    // O_EXCL makes a path listed twice fail instead of overwriting the first file. The mask drops
    // write access for group and others and any set-user-ID bit: 0775 becomes 0755, and 0664
    // becomes 0644.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0755);
    if (fd < 0) {
        return failure();
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    off_t written = 0;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        // Blocks of a sparse file can leave gaps; seeking over one leaves a hole that reads as
        // zeros.
        if (offset != written && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            ::close(fd);
            return failure();
        }
        const char* bytes = static_cast<const char*>(block);
        size_t left = size;
        while (left > 0) {
            // A write may take only part of the block, so the loop goes on from where it stopped;
            // an interrupted call is simply repeated.
            const ssize_t n = ::write(fd, bytes, left);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                const auto error = failure();
                ::close(fd);
                return error;
            }
            bytes += n;
            left -= static_cast<size_t>(n);
        }
        written = static_cast<off_t>(offset) + static_cast<off_t>(size);
    }
    if (status != ARCHIVE_EOF) {
        ::close(fd);
        return std::unexpected(InstallError::damaged);
    }
    // Seeking alone does not lengthen a file, so ftruncate sets the length when the data ends in a
    // gap. fsync puts the content on the disk before `current` can point to it.
    if (::ftruncate(fd, written) != 0 || ::fsync(fd) != 0) {
        const auto error = failure();
        ::close(fd);
        return error;
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) {
        return failure();
    }
    return {};
}

std::expected<void, InstallError> unpack(const QByteArray& package,
                                         const std::vector<Entry>& entries, const QString& folder) {
    Reader reader = openPackage(package);
    if (!reader) {
        return std::unexpected(InstallError::damaged);
    }
    std::vector<std::pair<QByteArray, QByteArray>> linksToMake;
    archive_entry* header = nullptr;
    std::size_t index = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
        const auto path = components(QString::fromUtf8(archive_entry_pathname(header)));
        // Skips what the checking pass left out of its list, the top folder. Otherwise `index`
        // would pair each later header with the wrong entry.
        if (!path || path->isEmpty()) {
            continue;
        }
        if (index >= entries.size()) {
            return std::unexpected(InstallError::damaged);
        }
        const Entry& entry = entries[index++];
        const QByteArray target = QFile::encodeName(folder + u'/' + entry.path.join(u'/'));
        // Parent folders a package does not list are made as plain folders.
        const QString parent = QFileInfo(QFile::decodeName(target)).path();
        if (!QDir().mkpath(parent)) {
            return failure();
        }
        if (entry.type == AE_IFDIR) {
            // The folder may already be there, made as the parent of an earlier entry. Folders are
            // created with 0755, whatever mode the package gives.
            if (::mkdir(target.constData(), 0755) != 0 && errno != EEXIST) {
                return failure();
            }
        } else if (entry.type == AE_IFREG) {
            if (auto written = writeFile(reader.get(), target, entry.mode); !written) {
                return written;
            }
        } else {
            // Links last, so that nothing is ever written through one.
            linksToMake.emplace_back(QFile::encodeName(entry.linkTarget), target);
        }
    }
    if (status != ARCHIVE_EOF) {
        return std::unexpected(InstallError::damaged);
    }
    for (const auto& [linkTarget, path] : linksToMake) {
        if (::symlink(linkTarget.constData(), path.constData()) != 0) {
            return failure();
        }
    }
    // Checked before the switch, so `current` is never moved to a folder without a program to
    // start. The program must be a regular file itself, not a link to one.
    const QFileInfo executable(folder + QStringLiteral("/bin/kestrune"));
    if (!executable.isFile() || executable.isSymLink() || !executable.isExecutable()) {
        return std::unexpected(InstallError::damaged);
    }
    return {};
}

QString freeName(const QString& root, const QString& version) {
    const QString base = QStringLiteral("Kestrune-") + version;
    QString name = base;
    // If Kestrune-1.4 is taken the next tries are Kestrune-1.4-2 and Kestrune-1.4-3. The link test
    // is needed because `exists` follows links and reports false for one whose target is gone.
    for (int n = 2;
         QFileInfo::exists(root + u'/' + name) || QFileInfo(root + u'/' + name).isSymLink(); ++n) {
        name = base + u'-' + QString::number(n);
    }
    return name;
}

} // namespace

std::optional<InstallLayout> InstallLayout::find(const QString& executablePath) {
    const QFileInfo executable(executablePath);
    // Resolves links, so /opt/k/current/bin/kestrune becomes, say,
    // /opt/k/Kestrune-1.4/bin/kestrune. That gives Kestrune-1.4 as the version folder and /opt/k
    // as the root. The result is empty when the file does not exist.
    const QString resolved = executable.canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    const QDir bin = QFileInfo(resolved).dir();
    if (bin.dirName() != QLatin1String("bin")) {
        return std::nullopt;
    }
    QDir version = bin;
    if (!version.cdUp()) {
        return std::nullopt;
    }
    QDir root = version;
    if (!root.cdUp()) {
        return std::nullopt;
    }
    const QFileInfo current(root.absoluteFilePath(QLatin1String(currentLink)));
    // The link has to lead to this very version folder. A copy run from an older folder after a
    // switch therefore finds no layout.
    if (!current.isSymLink() || current.canonicalFilePath() != version.absolutePath()) {
        return std::nullopt;
    }
    return InstallLayout{root.absolutePath(), version.dirName()};
}

std::optional<PackageBuild> PackageBuild::parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue build = object.value(QLatin1String("build"));
    if (!version.isString() || !build.isDouble()) {
        return std::nullopt;
    }
    const QString text = version.toString();
    // The version becomes part of a folder name in `freeName`, so a slash or a space must not get
    // through: "1.4.2" passes, "1/4" does not.
    const bool plain = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.');
    });
    // Whole numbers only, and only those a double holds exactly.
    const double number = build.toDouble();
    if (!plain || !(number >= 1 && number <= 9007199254740992.0) || std::trunc(number) != number) {
        return std::nullopt;
    }
    return PackageBuild{text, static_cast<std::int64_t>(number)};
}

// Writes the form that `parse` reads, on one line.
QByteArray PackageBuild::json() const {
    QJsonObject object;
    object.insert(QLatin1String("version"), version);
    object.insert(QLatin1String("build"), static_cast<qint64>(build));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<PackageBuild> PackageInstaller::packageBuild(const QByteArray& package) {
    // Runs the full checking pass, so one refused entry anywhere gives none, even when the build
    // file itself is fine.
    const auto listing = readEntries(package);
    if (!listing || !listing->buildFile) {
        return std::nullopt;
    }
    return PackageBuild::parse(*listing->buildFile);
}

bool PackageInstaller::mayInstall(const std::optional<PackageBuild>& carried,
                                  const PackageBuild& announced, std::int64_t runningBuild) {
    // Strictly newer: with build 41 running, a package carrying 42 and announced as 42 may go in,
    // but with 42 running it may not. Carrying 42 while announced as 43 is refused too, as is a
    // differing version text.
    return carried && *carried == announced && carried->build > runningBuild;
}

std::expected<QString, InstallError> PackageInstaller::install(const InstallLayout& layout,
                                                               const PackageBuild& announced,
                                                               std::int64_t runningBuild,
                                                               const QByteArray& package) {
    const auto listing = readEntries(package);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    // The signature covers the build file, not the feed item: a package the item mislabels, or
    // an older one offered as newer, goes no further.
    const auto carried =
        listing->buildFile ? PackageBuild::parse(*listing->buildFile) : std::nullopt;
    if (!mayInstall(carried, announced, runningBuild)) {
        return std::unexpected(InstallError::notAnnounced);
    }
    const QString& version = announced.version;
    // Made inside the install root so that the later rename stays on one file system, where it is
    // a single step. mkdtemp replaces the X's in place, so `scratch` holds the real path
    // afterwards.
    QByteArray scratch =
        QFile::encodeName(layout.root + QStringLiteral("/.Kestrune-unpacking-XXXXXX"));
    if (::mkdtemp(scratch.data()) == nullptr) {
        if (auto error = failure(); !error) {
            return std::unexpected(error.error());
        }
    }
    const QString folder = QFile::decodeName(scratch);
    const auto cleanUp = [&folder] { QDir(folder).removeRecursively(); };
    // mkdtemp creates the folder for its owner alone; 0755 lets other users run the installed
    // copy.
    if (::chmod(scratch.constData(), 0755) != 0) {
        // errno is read before the clean-up, whose own system calls may change it.
        const auto error = failure();
        cleanUp();
        return std::unexpected(error.error());
    }
    if (auto unpacked = unpack(package, listing->entries, folder); !unpacked) {
        cleanUp();
        return std::unexpected(unpacked.error());
    }
    const QString name = freeName(layout.root, version);
    const QByteArray finalPath = QFile::encodeName(layout.root + u'/' + name);
    if (::rename(scratch.constData(), finalPath.constData()) != 0) {
        const auto error = failure();
        cleanUp();
        return std::unexpected(error.error());
    }
    // The switch: a new link beside `current`, renamed over it in one step.
    const QByteArray link =
        QFile::encodeName(layout.root + QStringLiteral("/.current-") + QString::number(::getpid()));
    ::unlink(link.constData());
    const QByteArray current = QFile::encodeName(layout.root + u'/' + QLatin1String(currentLink));
    // The link holds just the folder's name, so it resolves beside itself and survives a move of
    // the root. rename replaces the old link itself instead of following it, so `current` exists
    // at every moment. If either call fails, the old link still stands and the new folder is
    // removed.
    if (::symlink(QFile::encodeName(name).constData(), link.constData()) != 0 ||
        ::rename(link.constData(), current.constData()) != 0) {
        const auto error = failure();
        ::unlink(link.constData());
        QDir(QFile::decodeName(finalPath)).removeRecursively();
        return std::unexpected(error.error());
    }
    // The folder's name, not its path. The previous version folder is left in place.
    return name;
}

QString PackageInstaller::currentExecutable(const InstallLayout& layout) {
    // Deliberately goes through the link, so the same path starts the new version once the switch
    // is done.
    return layout.root + u'/' + QLatin1String(currentLink) + QStringLiteral("/bin/kestrune");
}

QString PackageInstaller::describe(InstallError error) {
    // Without a default case, the compiler can warn when a new error has no text here.
    switch (error) {
    case InstallError::damaged:
        return QStringLiteral("The update could not be unpacked, so Kestrune did not install it.");
    case InstallError::unsafeEntry:
        return QStringLiteral("The update holds files that would land outside its folder, so "
                              "Kestrune did not install it.");
    case InstallError::cannotWrite:
        return QStringLiteral("Kestrune could not write the update. Make room on the disk and "
                              "try again.");
    case InstallError::notAnnounced:
        return UpdateChecker::didNotVerify();
    }
    return {};
}

} // namespace kestrune
