/*
 * Checks that an update package is unpacked beside the running version, and that a refused package
 * leaves the install as it was. tarXz builds packages in memory from TarEntry values, unsafe ones
 * included, and the fixture lays out one version folder behind a `current` link. The tests run the
 * installer on that layout, then look at the folder listing, at the link's target and at the
 * error. The build file inside a package is compared both with the announced build and with the
 * running one.
 */
#include "MorseApp/Updates/PackageInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "MorseApp/Updates/UpdateTesting.h"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {
namespace {

// The entries below are initialised by position, so a new field belongs at the end. The type must
// fit the fields: link goes with AE_IFLNK, while a hard link stays AE_IFREG and sets hardlink.
struct TarEntry {
    QString path;
    QByteArray content; // a regular file's bytes
    QString link;       // a symbolic link's target
    mode_t type = AE_IFREG;
    mode_t mode = 0644;
    QString hardlink;
};

// Writes the paths and link targets exactly as given, so a test can make entries that climb out of
// the package.
QByteArray tarXz(const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_xz(writer);
    archive_write_set_format_pax_restricted(writer);
    // libarchive writes into this fixed 4 MiB block and keeps the byte count in `used`. Both must
    // outlive the writer, and the compressed package has to fit.
    std::vector<char> buffer(4 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (!e.link.isEmpty()) {
            archive_entry_set_symlink(entry, e.link.toUtf8().constData());
        }
        if (!e.hardlink.isEmpty()) {
            archive_entry_set_hardlink(entry, e.hardlink.toUtf8().constData());
        }
        // The tar header states the size ahead of the data, so it must be set before the header is
        // written. Links and devices have no data and get 0.
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.content.size() : 0);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && e.hardlink.isEmpty()) {
            archive_write_data(writer, e.content.constData(),
                               static_cast<size_t>(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end of the archive, so `used` is final only after
    // this call.
    archive_write_close(writer);
    archive_write_free(writer);
    return QByteArray(buffer.data(), static_cast<qsizetype>(used));
}

// The mode matters: the unpacking test expects the executable bit to survive.
const TarEntry executable{"bin/kestrune", "#!/bin/sh\necho new\n", {}, AE_IFREG, 0755, {}};
const TarEntry page{"share/kestrune/web/index.html", "<html></html>", {}, AE_IFREG, 0644, {}};

// The build file a package carries.
TarEntry stamp(const QByteArray& json) {
    return {PackageBuild::path, json, {}, AE_IFREG, 0644, {}};
}
const TarEntry stamp21 = stamp(R"({"version":"2.1","build":21})");
// What the feed announces for it, and the build this copy runs.
const PackageBuild announced21{"2.1", 21};
// A package's build must be above this to install: 21 passes, while 10 and 9 are refused.
constexpr std::int64_t running = 10;

std::expected<QString, InstallError> install(const InstallLayout& layout,
                                             const QByteArray& package) {
    return kestrune::PackageInstaller::install(layout, announced21, running, package);
}

// The fixture shares its name with the class under test, so inside these tests the plain name
// means the fixture. The class is reached as kestrune::PackageInstaller, because a qualified
// lookup finds the namespace's own member before the one in the unnamed namespace.
class PackageInstaller : public ::testing::Test {
protected:
    QTemporaryDir root;
    InstallLayout layout;

    void SetUp() override {
        ASSERT_TRUE(QDir(root.path()).mkpath("Kestrune-1.0/bin"));
        QFile old(root.path() + "/Kestrune-1.0/bin/kestrune");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        old.setPermissions(old.permissions() | QFileDevice::ExeOwner);
        // The target is relative to the link's own folder. The layout below likewise names the
        // version folder without its path.
        ASSERT_EQ(
            ::symlink("Kestrune-1.0", QFile::encodeName(root.path() + "/current").constData()), 0);
        layout = {root.path(), "Kestrune-1.0"};
    }

    // symLinkTarget returns an absolute path even for a relative link, so the tests compare it
    // with absolute paths.
    QString current() const { return QFileInfo(root.path() + "/current").symLinkTarget(); }
    // Hidden entries and, through QDir::System, dangling links are listed too, so a leftover
    // temporary folder or link shows up in the exact comparisons. Sorting by name is
    // case-sensitive, which puts Kestrune before current.
    QStringList entries() const {
        return QDir(root.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                       QDir::Name);
    }
};

TEST_F(PackageInstaller, FindsOnlyACopyStartedFromItsVersionFolderBehindCurrent) {
    // The path goes through `current`, so the link has to be followed to learn the version
    // folder's name.
    const auto found = InstallLayout::find(root.path() + "/current/bin/kestrune");
    ASSERT_TRUE(found.has_value());
    // The temporary folder may itself lie behind a link, so the expected root is the canonical
    // path.
    EXPECT_EQ(found->root, QFileInfo(root.path()).canonicalFilePath());
    EXPECT_EQ(found->current, "Kestrune-1.0");

    // A build tree, or a copy that `current` does not name, updates nothing.
    ASSERT_TRUE(QDir(root.path()).mkpath("elsewhere/bin"));
    QFile other(root.path() + "/elsewhere/bin/kestrune");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_FALSE(InstallLayout::find(other.fileName()).has_value());
    EXPECT_FALSE(InstallLayout::find(root.path() + "/nothing/bin/kestrune").has_value());
}

TEST_F(PackageInstaller, UnpacksIntoANewVersionFolderAndSwitchesCurrent) {
    // The link at share/link points to share/kestrune/web, which lies inside the package, so it is
    // allowed, unlike the links in the refusal test.
    const auto installed = install(
        layout,
        tarXz({executable, page, stamp21, {"share/link", {}, "kestrune/web", AE_IFLNK, 0777, {}}}));
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(*installed, "Kestrune-2.1");
    EXPECT_EQ(QFileInfo(root.path() + "/current").symLinkTarget(),
              QFileInfo(root.path() + "/Kestrune-2.1").absoluteFilePath());
    QFile script(root.path() + "/current/bin/kestrune");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_EQ(script.readAll(), executable.content);
    EXPECT_TRUE(QFileInfo(script.fileName()).isExecutable());
    // The previous version stays on disk after the switch.
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/Kestrune-1.0/bin/kestrune"));
    // The exact list also shows that no temporary folder or link remains.
    EXPECT_THAT(entries(), ::testing::ElementsAre("Kestrune-1.0", "Kestrune-2.1", "current"));

    // The same version again lands beside it, never over it.
    ASSERT_EQ(install(layout, tarXz({executable, stamp21})), QString("Kestrune-2.1-2"));
}

// The unsafe packages carry no build file and still answer unsafeEntry, so an unsafe entry has to
// be reported ahead of the build comparison, which would answer notAnnounced.
TEST_F(PackageInstaller, RefusesHostileOrDamagedPackagesAndLeavesEverythingAsItWas) {
    const QByteArray good = tarXz({executable, page, stamp21});
    struct Case {
        const char* name;
        QByteArray package;
        InstallError error;
    };
    // In the "link through a link" case, a/b/../.. looks like the package's own root when read as
    // text. But a/b is a link to x at that root, so the path really goes to x, back to the root
    // and then one level above it. In the "written through a link" case d points to bin, so
    // d/kestrune would replace the executable; it is refused although nothing leaves the package.
    const std::vector<Case> cases = {
        {"not an archive", "plain bytes", InstallError::damaged},
        {"cut short", good.left(good.size() / 2), InstallError::damaged},
        {"no executable", tarXz({page, stamp21}), InstallError::damaged},
        {"climbs out", tarXz({executable, {"../evil", "x", {}, AE_IFREG, 0644, {}}}),
         InstallError::unsafeEntry},
        {"climbs out inside", tarXz({executable, {"bin/../../evil", "x", {}, AE_IFREG, 0644, {}}}),
         InstallError::unsafeEntry},
        {"absolute", tarXz({executable, {"/tmp/evil", "x", {}, AE_IFREG, 0644, {}}}),
         InstallError::unsafeEntry},
        {"link out", tarXz({executable, {"out", {}, "../..", AE_IFLNK, 0777, {}}}),
         InstallError::unsafeEntry},
        {"absolute link", tarXz({executable, {"etc", {}, "/etc", AE_IFLNK, 0777, {}}}),
         InstallError::unsafeEntry},
        {"link through a link",
         tarXz({executable,
                {"a/b", {}, "../x", AE_IFLNK, 0777, {}},
                {"c", {}, "a/b/../..", AE_IFLNK, 0777, {}}}),
         InstallError::unsafeEntry},
        {"written through a link",
         tarXz({executable,
                {"d", {}, "bin", AE_IFLNK, 0777, {}},
                {"d/kestrune", "x", {}, AE_IFREG, 0755, {}}}),
         InstallError::unsafeEntry},
        {"hard link", tarXz({executable, {"h", {}, {}, AE_IFREG, 0644, "bin/kestrune"}}),
         InstallError::unsafeEntry},
        {"device", tarXz({executable, {"dev", {}, {}, AE_IFCHR, 0644, {}}}),
         InstallError::unsafeEntry},
    };
    // Taken once for the whole loop, so anything one case leaves behind also fails the cases after
    // it.
    const QStringList before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto installed = install(layout, c.package);
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(current(), QFileInfo(root.path() + "/Kestrune-1.0").absoluteFilePath());
        // entries() would show a file dropped into the root; this looks one level higher, beside
        // the temporary folder.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(root.path()).dir().filePath("evil")));
    }
}

TEST_F(PackageInstaller, AFullDiskWhileUnpackingRemovesTheHalfMadeFolder) {
    // The 4096 equal bytes compress to very little, but unpacked they exceed the 1024 allowed
    // below. The failure thus comes while files are being written.
    const QByteArray package =
        tarXz({executable, stamp21, {"big", QByteArray(4096, 'x'), {}, AE_IFREG, 0644, {}}});
    std::expected<QString, InstallError> installed;
    {
        // The limit covers the install alone, so the checks after the block run without it.
        const test::DiskAlmostFull full(1024);
        installed = install(layout, package);
    }
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), InstallError::cannotWrite);
    EXPECT_THAT(entries(), ::testing::ElementsAre("Kestrune-1.0", "current"));
    EXPECT_EQ(current(), QFileInfo(root.path() + "/Kestrune-1.0").absoluteFilePath());
}

TEST_F(PackageInstaller, AFolderThatCannotBeWrittenFailsAndLeavesCurrentAlone) {
    // The root does not exist, and the listing below shows that the installer does not leave a new
    // `gone` folder behind either.
    const InstallLayout missing{root.path() + "/gone", "Kestrune-1.0"};
    const auto installed = install(missing, tarXz({executable, stamp21}));
    ASSERT_FALSE(installed.has_value());
    EXPECT_THAT(entries(), ::testing::ElementsAre("Kestrune-1.0", "current"));
}

// Two rules must hold together: the package's build file equals the announcement in both version
// and build, and that build is above the running one. The executable and the page are valid in
// each case, which leaves the build file as the reason for refusal.
TEST_F(PackageInstaller, RefusesAPackageWhoseOwnBuildIsOlderOrNotTheOneAnnounced) {
    struct Case {
        const char* name;
        std::vector<TarEntry> extra;
        PackageBuild announced;
        std::int64_t running;
    };
    const TarEntry stamp9 = stamp(R"({"version":"0.9","build":9})");
    // With 9 in both the file and the feed, the two agree but 9 is below the running 10; with 10
    // they agree but it is not above. With 30 announced, the feed looks newer but the file still
    // says 9. In the oversized case the 8192 trailing spaces are legal JSON whitespace, so the
    // size alone is at fault.
    const std::vector<Case> cases = {
        // An older package, signed by the same key, that the feed offers as newer.
        {"older than the running build", {stamp9}, {"0.9", 9}, running},
        {"the running build itself",
         {stamp(R"({"version":"1.0","build":10})")},
         {"1.0", 10},
         running},
        {"announced as newer", {stamp9}, {"3.0", 30}, running},
        {"another version", {stamp21}, {"2.2", 21}, running},
        {"another build", {stamp21}, {"2.1", 22}, running},
        {"no build file", {}, announced21, running},
        {"a build file that is a link",
         {{PackageBuild::path, {}, "web/index.html", AE_IFLNK, 0777, {}}},
         announced21,
         running},
        {"a damaged build file",
         {stamp(R"({"version":"2.1","build":"21"})")},
         announced21,
         running},
        {"a build file too large to be one",
         {stamp(R"({"version":"2.1","build":21})" + QByteArray(8192, ' '))},
         announced21,
         running},
    };
    const QStringList before = entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TarEntry> tar{executable, page};
        tar.insert(tar.end(), c.extra.begin(), c.extra.end());
        // Calls the class directly, because the helper above fixes the announced and the running
        // build.
        const auto installed =
            kestrune::PackageInstaller::install(layout, c.announced, c.running, tarXz(tar));
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), InstallError::notAnnounced);
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(current(), QFileInfo(root.path() + "/Kestrune-1.0").absoluteFilePath());
    }
    EXPECT_EQ(kestrune::PackageInstaller::describe(InstallError::notAnnounced),
              "The update did not verify, so Kestrune did not keep it. Download the latest "
              "version from kestrune.vantorel.com.");

    // The same package, announced truly to an older copy, installs.
    EXPECT_EQ(install(layout, tarXz({executable, page, stamp21})), QString("Kestrune-2.1"));
    // The build file is unpacked with the rest, so an installed version can still be identified.
    QFile carried(root.path() + "/current/" + PackageBuild::path);
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_EQ(PackageBuild::parse(carried.readAll()), announced21);
}

TEST_F(PackageInstaller, ReadsOnlyAPlainBuildFile) {
    struct Case {
        QByteArray json;
        std::optional<PackageBuild> read;
    };
    // A build must be a whole number above zero and within range. 9007199254740992 is 2 to the
    // power of 53, up to which a double holds each integer exactly, while 1e300 does not fit into
    // 64 bits. The version must be non-empty and without slashes or accented letters, as in the
    // feed. Unknown keys are ignored.
    const std::vector<Case> cases = {
        {R"({"version":"2.1","build":21})", PackageBuild{"2.1", 21}},
        {"{\"build\": 7, \"version\": \"7\", \"notes\": \"ignored\"}\n", PackageBuild{"7", 7}},
        {R"({"version":"2.1","build":9007199254740992})", PackageBuild{"2.1", 9007199254740992}},
        {R"({"version":"2.1","build":0})", std::nullopt},
        {R"({"version":"2.1","build":-3})", std::nullopt},
        {R"({"version":"2.1","build":2.5})", std::nullopt},
        {R"({"version":"2.1","build":1e300})", std::nullopt},
        {R"({"version":"2.1"})", std::nullopt},
        {R"({"version":"../2","build":3})", std::nullopt},
        {R"({"version":"","build":3})", std::nullopt},
        {R"({"version":"2.\u00e91","build":3})", std::nullopt},
        {R"(["2.1",21])", std::nullopt},
        {"", std::nullopt},
        {"{\"version\":\"2.1\",\"build\":21", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(PackageBuild::parse(c.json), c.read);
        // Whatever parse accepts must survive being written by json() and read again.
        if (c.read) {
            EXPECT_EQ(PackageBuild::parse(c.read->json()), c.read);
        }
    }
    EXPECT_EQ(kestrune::PackageInstaller::packageBuild(tarXz({executable, stamp21})), announced21);
    // A package without a build file and bytes that are no archive give the same empty answer.
    EXPECT_EQ(kestrune::PackageInstaller::packageBuild(tarXz({executable})), std::nullopt);
    EXPECT_EQ(kestrune::PackageInstaller::packageBuild("plain bytes"), std::nullopt);
    // A second build file, whichever would win, makes the package damaged.
    EXPECT_EQ(install(layout, tarXz({executable, stamp21, stamp21})).error(),
              InstallError::damaged);
}

} // namespace
} // namespace kestrune
