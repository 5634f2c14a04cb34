// An update package's bytes as the installer unpacks them, into a copy installed in a temporary
// folder: whatever the archive holds, nothing lands outside the new version folder, no link in
// it points out, and `current` names a version folder of the install (the old one or the new).

#include "FuzzSupport.h"

#include "MorseApp/Updates/PackageInstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

using namespace kestrune;

namespace {

bool inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray package = fuzz::bytes(data, size);
    // The unpacking is what is tried here: the package is announced as what it says it is, to a
    // copy one build older.
    const auto carried = PackageInstaller::packageBuild(package);
    if (!carried) {
        // Without its build a package is refused before anything is written: no folder needed.
        const QString nowhere = QStringLiteral("/nonexistent-kestrune-fuzz");
        const auto refused = PackageInstaller::install({nowhere, QStringLiteral("Kestrune-1.0")},
                                                       {QStringLiteral("2"), 2}, 1, package);
        fuzz::require(!refused && refused.error() != InstallError::cannotWrite,
                      "a package without its build never reaches the disk");
        return 0;
    }
    const PackageBuild& announced = *carried;

    // In memory where the system offers it: the installer syncs every file it writes.
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    QTemporaryDir scratch(base + QStringLiteral("/kestrune-fuzz-XXXXXX"));
    fuzz::require(scratch.isValid(), "a scratch folder");
    const QString outer = QFileInfo(scratch.path()).canonicalFilePath();
    const QString root = outer + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/Kestrune-1.0/bin"));
    QFile old(root + QStringLiteral("/Kestrune-1.0/bin/kestrune"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    ::symlink("Kestrune-1.0", QFile::encodeName(root + QStringLiteral("/current")).constData());

    const auto installed = PackageInstaller::install({root, QStringLiteral("Kestrune-1.0")},
                                                     announced, announced.build - 1, package);

    fuzz::require(QDir(outer).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot) == QStringList{"root"},
                  "nothing lands beside the install");
    const QString current = QFileInfo(root + QStringLiteral("/current")).symLinkTarget();
    const QStringList versions = QDir(root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (!installed) {
        fuzz::require(current == root + QStringLiteral("/Kestrune-1.0"),
                      "a refused package leaves current alone");
        fuzz::require(versions == QStringList({"Kestrune-1.0", "current"}),
                      "a refused package leaves no folder behind");
        fuzz::require(installed.error() != InstallError::notAnnounced,
                      "a package announced as what it carries passes the build check");
        return 0;
    }
    const QString folder = root + u'/' + *installed;
    fuzz::require(current == folder, "current names the new version");
    fuzz::require(QFileInfo(folder + QStringLiteral("/bin/kestrune")).isExecutable(),
                  "the new version has its executable");
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        fuzz::require(inside(entry.absoluteFilePath(), folder), "every entry is inside");
        if (entry.isSymLink()) {
            // A link may dangle, but where it leads, through every link on the way, is inside.
            fuzz::require(inside(entry.symLinkTarget(), folder), "every link points inside");
            const QString resolved = entry.canonicalFilePath();
            fuzz::require(resolved.isEmpty() || inside(resolved, folder),
                          "every link resolves inside");
        }
    }
    return 0;
}
