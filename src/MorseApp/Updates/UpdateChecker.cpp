/*
 * Turns a feed into one UpdateResult handed to a callback. `check` fetches and parses the feed,
 * picks the highest build that is newer than the current one and runs on this system, then tests
 * its address. `chosen` tries the file already staged under that version's name before it
 * downloads, and `downloaded` verifies the bytes before anything is written. File and signature
 * work goes through `offMainThread`, with the values it needs captured as copies. The free
 * functions at the end keep the staging folder private and limited to one package.
 */
#include "MorseApp/Updates/UpdateChecker.h"

#include "MorseApp/Stores/AtomicFile.h"
#include "MorseCore/OffMainThread.h"
#include "MorseApp/Updates/UpdateTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr auto shareHost = "kestrune.vantorel.com";
constexpr auto stagedPrefix = "Kestrune-";
constexpr auto stagedSuffix = ".tar.xz";

// Parses one version component: an optional sign followed by ASCII digits. The scan comes first
// because `toInt` alone would also accept surrounding spaces, so " 5" is refused here. A lone "+"
// and a number too large for an int also give nullopt.
std::optional<int> piece(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype first = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (first == text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// An empty file gives an empty array, while nullopt means the file could not be opened, which is
// the normal case when nothing is staged yet.
std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

// A version such as "2.39" has no third part; `value(2)` then yields an empty string, which
// converts to 0, giving 2.39.0.
SystemVersion SystemVersion::running() {
    const QStringList parts = QString::fromLatin1(gnu_get_libc_version()).split(u'.');
    SystemVersion version;
    version.major = parts.value(0).toInt();
    version.minor = parts.value(1).toInt();
    version.patch = parts.value(2).toInt();
    return version;
}

QString UpdateChecker::couldNotCheck() {
    return QStringLiteral("Kestrune could not check for updates. Try again later.");
}

QString UpdateChecker::notTrusted() {
    return QStringLiteral("The update came from somewhere Kestrune does not trust. Download the "
                          "latest version from %1.")
        .arg(QLatin1String(shareHost));
}

QString UpdateChecker::didNotVerify() {
    return QStringLiteral("The update did not verify, so Kestrune did not keep it. Download the "
                          "latest version from %1.")
        .arg(QLatin1String(shareHost));
}

QString UpdateChecker::stagedName(const QString& shortVersion) {
    return QLatin1String(stagedPrefix) + shortVersion + QLatin1String(stagedSuffix);
}

QString UpdateChecker::liveStagingDirectory(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/Updates");
}

UpdateChecker::UpdateChecker(Setup setup, UpdateTransport& transport, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_transport(transport) {}

// No minimum means the item runs anywhere, but a minimum that cannot be read makes it ineligible.
// Empty parts are skipped, so "2..35" reads as 2.35, while "." leaves no parts and is refused, as
// are four or more.
bool UpdateChecker::runs(const std::optional<QString>& minimum, SystemVersion system) {
    if (!minimum) {
        return true;
    }
    const QStringList pieces = minimum->split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() >= 4) {
        return false;
    }
    std::array<int, 3> wanted{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto value = piece(pieces[i]);
        if (!value) {
            return false;
        }
        wanted[static_cast<std::size_t>(i)] = *value;
    }
    // Arrays compare element by element as numbers: a minimum of "2.35" becomes {2, 35, 0}, so
    // 2.31.0 is refused and 2.35.0 accepted, and 2.9 counts as older than 2.31.
    const std::array<int, 3> have{system.major, system.minor, system.patch};
    return !(have < wanted);
}

bool UpdateChecker::trusted(const QString& url, const QString& allowedHost) {
    const QString scheme = QStringLiteral("https://");
    if (!url.startsWith(scheme) || allowedHost.isEmpty()) {
        return false;
    }
    const QStringView rest = QStringView(url).mid(scheme.size());
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#') {
        ++end;
    }
    return rest.left(end) == allowedHost;
}

void UpdateChecker::check(std::function<void(UpdateResult)> done) {
    m_transport.fetch(m_setup.feedURL, feedCeiling, [this, done](auto body) {
        if (!body) {
            done({UpdateResult::Failed{couldNotCheck()}});
            return;
        }
        const auto items = AppcastParser::parse(*body);
        if (!items) {
            done({UpdateResult::Failed{couldNotCheck()}});
            return;
        }
        // Points into `items`, which lives only as long as this callback; `chosen` copies the item
        // into its own callbacks for that reason.
        const AppcastItem* choice = nullptr;
        for (const AppcastItem& item : *items) {
            const bool eligible = item.build > m_setup.currentBuild &&
                                  runs(item.minimumSystemVersion, m_setup.systemVersion);
            // The strict comparison keeps the first of two items with the same build, whatever the
            // feed's order otherwise.
            if (eligible && (!choice || item.build > choice->build)) {
                choice = &item;
            }
        }
        if (!choice) {
            // With no newer build to offer, a package left from an earlier check has no use, so
            // the empty exception clears them all.
            removeStaged(m_setup.stagingDirectory, {});
            done({UpdateResult::UpToDate{}});
            return;
        }
        // Only the winning item is tested. If its address is refused the check fails, without
        // falling back to a lower build.
        if (!trusted(choice->url, m_setup.allowedHost)) {
            done({UpdateResult::Failed{notTrusted()}});
            return;
        }
        chosen(*choice, done);
    });
}

void UpdateChecker::chosen(const AppcastItem& item, std::function<void(UpdateResult)> done) {
    const QString staged = m_setup.stagingDirectory + u'/' + stagedName(item.shortVersion);
    const auto key = m_setup.publicKey;
    const QString folder = m_setup.stagingDirectory;
    // The worker part uses copies and not `this`. What follows it calls the transport, which has
    // to happen on the main thread.
    offMainThread(
        this,
        [staged, item, key, folder] {
            const auto bytes = readWhole(staged);
            if (bytes && AppcastSignature::verify(*bytes, item, key)) {
                removeStaged(folder, staged);
                return true;
            }
            return false;
        },
        [this, item, staged, done](bool reused) {
            if (reused) {
                done({UpdateResult::Ready{item, staged}});
                return;
            }
            // A length below 1 counts as not announced and the ceiling of 1073741824 bytes
            // applies. An announced length above that ceiling fails before any request is made;
            // one equal to it is still fetched.
            const qint64 limit = item.length >= 1 ? item.length : packageCeiling;
            if (limit > packageCeiling) {
                done({UpdateResult::Failed{didNotVerify()}});
                return;
            }
            m_transport.fetch(
                QUrl(item.url, QUrl::StrictMode), limit, [this, item, done](auto body) {
                    if (!body) {
                        // A body longer than the feed announced cannot be the package.
                        done({UpdateResult::Failed{body.error() == TransportError::tooLarge
                                                       ? didNotVerify()
                                                       : couldNotCheck()}});
                        return;
                    }
                    downloaded(item, *body, done);
                });
        });
}

void UpdateChecker::downloaded(const AppcastItem& item, const QByteArray& bytes,
                               std::function<void(UpdateResult)> done) {
    const QString folder = m_setup.stagingDirectory;
    const QString staged = folder + u'/' + stagedName(item.shortVersion);
    const auto key = m_setup.publicKey;
    offMainThread(
        this,
        [bytes, item, key, folder, staged]() -> UpdateResult {
            // Verification comes before the folder is created or written, so bytes that fail leave
            // the disk as it was.
            if (!AppcastSignature::verify(bytes, item, key)) {
                return {UpdateResult::Failed{didNotVerify()}};
            }
            if (!makePrivateFolder(folder) || !AtomicFile::write(bytes, staged)) {
                return {UpdateResult::Failed{couldNotCheck()}};
            }
            // Older packages go only after the new one is written, so a failed write does not cost
            // the ones already there.
            removeStaged(folder, staged);
            return {UpdateResult::Ready{item, staged}};
        },
        [done](UpdateResult result) { done(std::move(result)); });
}

// A missing folder is nothing to do. Both the prefix and the suffix must match before a name is
// removed, and failures to remove are ignored.
void removeStaged(const QString& folder, const QString& except) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    const QString kept = except.isEmpty() ? QString() : QFileInfo(except).absoluteFilePath();
    // Hidden and System widen the listing to entries Qt would otherwise leave out, such as links
    // whose target is gone.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1String(stagedPrefix)) ||
            !name.endsWith(QLatin1String(stagedSuffix))) {
            continue;
        }
        const QString path = dir.absoluteFilePath(name);
        if (!kept.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(kept)) {
            continue;
        }
        // A link is removed itself, never what it points at.
        ::unlink(QFile::encodeName(path).constData());
    }
}

bool makePrivateFolder(const QString& path) {
    if (!AtomicFile::makeFolder(path)) {
        return false;
    }
    // `lstat` describes the path itself, so a symbolic link to a directory fails the directory
    // test instead of passing as its target.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    // The mask covers the set-id and sticky bits too. A folder at 0755 is changed to 0700, and the
    // result is false if that change fails.
    return (info.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace kestrune
