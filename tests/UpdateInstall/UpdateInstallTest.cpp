/*
 * Runs the updater end to end on a package built from this tree, served over HTTPS from the
 * loopback address. Keys, certificates, server and package are made once; each test gets a fresh
 * folder with a fake 1.0 copy and a `current` link. Tests change what the server hands out, drive
 * a check and an install through the model, then look at its status, the folder and the link. A
 * check already downloads the package and verifies its signature; only the install compares the
 * package's own version and build with the feed.
 */
#include "MorseApp/Updates/LiveUpdates.h"

#include "LoopbackHttpsServer.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kestrune {
namespace {

// Both paths are compiled in by the build: the package script comes from the first, the files it
// packs from the second.
const QString sourceDir = QStringLiteral(KESTRUNE_SOURCE_DIR);
const QString buildDir = QStringLiteral(KESTRUNE_BUILD_DIR);

// Runs a program to its end; its standard output, or none when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments,
                           double seconds = 300) {
    test::ChildProcess child;
    std::vector<std::string> args;
    for (const QString& a : arguments) {
        args.push_back(a.toStdString());
    }
    if (!child.start(program.toStdString(), args)) {
        return std::nullopt;
    }
    // The limit is passed to reading and to finishing separately, so it does not bound the two
    // together.
    const std::string output = child.readAll(seconds);
    const auto status = child.finish(seconds);
    // A missing status, an end by signal and a non-zero exit code all count as failure.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return std::nullopt;
    }
    return QString::fromStdString(output);
}

// A file that cannot be opened reads as empty. The suite setup relies on this when it tries a
// package name that may not exist.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything made once: the signing key, the test's certificate authority and server
// certificate, the server, and the package of this build made by scripts/package.
class UpdateInstall : public ::testing::Test {
protected:
    // As pointers, these two are created in the suite setup, when the application object already
    // exists, and not during static initialisation.
    static inline QTemporaryDir* shared = nullptr;
    static inline test::LoopbackHttpsServer* server = nullptr;
    static inline QString publicKey;
    // The test's own root certificate, handed to each updater as an extra root so that it accepts
    // the loopback server.
    static inline QList<QSslCertificate> authority;
    static inline QByteArray feed;
    static inline QByteArray package;
    // The path in the package's URL, used as the key in the server's files; it is not a path on
    // disk.
    static inline QString packagePath;

    static void SetUpTestSuite() {
        shared = new QTemporaryDir;
        const QString dir = shared->path();
        const QString openssl = QStringLiteral("openssl");
        // The script writes the private key to the file and prints the public one, which the
        // updaters get.
        const auto made = run(sourceDir + "/scripts/package", {"--make-key", dir + "/key.pem"});
        ASSERT_TRUE(made.has_value());
        // Takes everything after the first equals sign, so base64 padding survives: "name=abc="
        // gives "abc=".
        publicKey = made->trimmed().section(u'=', 1);

        QFile extensions(dir + "/server.ext");
        ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
        // The URLs name the host by its IP address, so the certificate has to carry that address
        // as a subject alternative name.
        extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        extensions.close();
        // Makes the self-signed authority. -nodes leaves its key unencrypted, so that no command
        // stops to ask for a passphrase.
        ASSERT_TRUE(run(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                                  dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "2", "-subj",
                                  "/CN=Kestrune Test Authority", "-addext",
                                  "basicConstraints=critical,CA:TRUE", "-addext",
                                  "keyUsage=critical,keyCertSign,cRLSign"}));
        // The server's certificate takes two steps: a request with a new key here, then the
        // authority's signature, which also adds the extensions written above.
        ASSERT_TRUE(
            run(openssl, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", dir + "/server.key", "-out", dir + "/server.csr",
                          "-subj", "/CN=127.0.0.1"}));
        ASSERT_TRUE(
            run(openssl, {"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem",
                          "-CAkey", dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.pem",
                          "-days", "2", "-extfile", dir + "/server.ext"}));
        authority = QSslCertificate::fromPath(dir + "/ca.pem");
        ASSERT_EQ(authority.size(), 1);

        server = new test::LoopbackHttpsServer;
        const auto certificate = QSslCertificate::fromPath(dir + "/server.pem");
        ASSERT_EQ(certificate.size(), 1);
        // The key type must match the prime256v1 key made above; a mismatch gives a null key,
        // caught on the next line.
        QSslKey key(read(dir + "/server.key"), QSsl::Ec);
        ASSERT_FALSE(key.isNull());
        ASSERT_TRUE(server->listen(certificate[0], key));

        // The server has to be listening by now, because the feed is written with its URL base and
        // the port is known only after listen().
        ASSERT_TRUE(run(sourceDir + "/scripts/package",
                        {"--key", dir + "/key.pem", "--url-base", urlBase(), "--version", "2.0",
                         "--build", "2", "--build-dir", buildDir, "--out", dir + "/out"}));
        feed = read(dir + "/out/appcast.xml");
        // Tries Qt's name for the processor first; the script may have used another one.
        packagePath = "/k/Kestrune-2.0-linux-" + QSysInfo::currentCpuArchitecture() + ".tar.xz";
        package = read(dir + "/out/" + QFileInfo(packagePath).fileName());
        if (package.isEmpty()) {
            // uname's name for the machine, where Qt's differs (x86_64 against x86_64, arm64
            // against aarch64).
            const QStringList found = QDir(dir + "/out").entryList({"*.tar.xz"});
            // Exactly one archive may lie there, otherwise it would be unclear which one the feed
            // describes.
            ASSERT_EQ(found.size(), 1);
            packagePath = "/k/" + found[0];
            package = read(dir + "/out/" + found[0]);
        }
        ASSERT_FALSE(package.isEmpty());
    }

    // Both pointers are still null if the setup stopped early, and deleting null does nothing.
    // Deleting the folder object also removes the keys and the package.
    static void TearDownTestSuite() {
        delete server;
        delete shared;
    }

    static QString urlBase() {
        return QStringLiteral("https://127.0.0.1:%1/k").arg(server->port());
    }

    // GoogleTest builds a new fixture for each test, so the folder is new each time. It is
    // declared before root and defaults, whose initialisers use its path.
    QTemporaryDir home;
    QString root = home.path() + "/Kestrune";
    // The settings go to a file in the temporary folder, away from those of the user running the
    // tests.
    QSettings defaults{home.path() + "/updates.ini", QSettings::IniFormat};
    // Filled by the relaunch callback. An empty string means that no relaunch was asked for.
    QString relaunched;

    // Lays out an install as the updater expects it: a folder for the version, with `current`
    // pointing at it.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(root + "/Kestrune-1.0/bin"));
        QFile old(root + "/Kestrune-1.0/bin/kestrune");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("#!/bin/sh\necho 1.0\n");
        old.close();
        ASSERT_TRUE(old.setPermissions(old.permissions() | QFileDevice::ExeOwner));
        // The link's target is relative, so it resolves inside root.
        ASSERT_EQ(::symlink("Kestrune-1.0", QFile::encodeName(root + "/current").constData()), 0);
        // The server outlives each test, so bodies changed by an earlier one must go. The recorded
        // requests and agents are kept.
        server->files.clear();
        server->files["/k/appcast.xml"] = feed;
        server->files[packagePath.toUtf8()] = package;
    }

    // Builds an updater that believes it runs as the given build from the fake install. It keeps a
    // pointer to defaults and a callback into the fixture, so it must not outlive the test. The
    // callback records the path and starts nothing.
    std::unique_ptr<LiveUpdates> updater(std::int64_t build = 1) {
        return LiveUpdates::make({
            .dataFolder = home.path() + "/data",
            .executablePath = root + "/current/bin/kestrune",
            .build = build,
            .publicKeyBase64 = publicKey,
            .updateHost = QStringLiteral("127.0.0.1:%1").arg(server->port()),
            .feedURL = QUrl(urlBase() + "/appcast.xml"),
            .defaults = &defaults,
            .share = nullptr,
            .prepare = {},
            .relaunch = [this](const QString& executable) { relaunched = executable; },
            .extraRoots = authority,
        });
    }

    // Check Now, to its end.
    static void checkNow(LiveUpdates& updates) {
        updates.model().checkNow();
        // A timeout fails the test but returns only from this helper, so the caller goes on to its
        // own checks.
        ASSERT_TRUE(test::waitUntil([&] { return !updates.controller().running(); }));
    }

    // The feed's item for the package of 2.0, build 2, announcing another version and build.
    static QByteArray announcing(const QByteArray& version, std::int64_t build) {
        // Only the two labels change; the item's URL and signature still belong to the real
        // package. The literals must match the feed exactly, since a replacement that finds
        // nothing leaves it as it was.
        QByteArray rewritten = feed;
        rewritten.replace("<sparkle:version>2</sparkle:version>",
                          "<sparkle:version>" + QByteArray::number(build) + "</sparkle:version>");
        rewritten.replace("<sparkle:shortVersionString>2.0</sparkle:shortVersionString>",
                          "<sparkle:shortVersionString>" + version +
                              "</sparkle:shortVersionString>");
        return rewritten;
    }

    // Gives an absolute path even for the relative link, hence the absolute paths it is compared
    // with.
    QString current() const { return QFileInfo(root + "/current").symLinkTarget(); }
    // Hidden entries are listed too, so a staging folder left behind would fail the comparisons.
    QStringList versions() const {
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                    QDir::Name);
    }
};

TEST_F(UpdateInstall, ChecksDownloadsVerifiesInstallsAndSwitchesThenOffersTheNewCopy) {
    // The running build is 1 and the feed offers 2.
    auto updates = updater();
    ASSERT_NE(updates, nullptr);
    checkNow(*updates);
    ASSERT_EQ(updates->model().row().status, "Version 2.0 is ready to install.");
    ASSERT_TRUE(updates->model().row().canInstall);
    EXPECT_TRUE(server->agents.contains("Kestrune"));

    updates->model().install();
    // The relaunch request is the signal that the install is over; the link and folder are looked
    // at after it.
    ASSERT_TRUE(test::waitUntil([&] { return !relaunched.isEmpty(); }));
    // The relaunch goes through the link and not through the version's folder, so the same path
    // now leads to 2.0.
    EXPECT_EQ(relaunched, root + "/current/bin/kestrune");
    EXPECT_EQ(current(), QFileInfo(root + "/Kestrune-2.0").absoluteFilePath());
    EXPECT_TRUE(QFileInfo(root + "/current/bin/kestrune").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(root + "/current/share/kestrune/web/index.html"));
    // The package's own word on its build, which the installer checked, came along.
    EXPECT_EQ(PackageBuild::parse(read(root + "/current/" + PackageBuild::path)),
              (PackageBuild{"2.0", 2}));
    // The old copy stays in place, unchanged.
    EXPECT_EQ(read(root + "/Kestrune-1.0/bin/kestrune"), "#!/bin/sh\necho 1.0\n");
    EXPECT_EQ(versions(), (QStringList{"Kestrune-1.0", "Kestrune-2.0", "current"}));
    // The new copy, started through `current`, would update itself too.
    EXPECT_EQ(InstallLayout::find(relaunched)->current, "Kestrune-2.0");
}

TEST_F(UpdateInstall, ATamperedPackageAndADowngradeAreRefusedWithNothingChanged) {
    QByteArray tampered = package;
    // Flips one bit in the middle byte. The length stays the same, so a comparison of sizes could
    // not notice.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x20);
    server->files[packagePath.toUtf8()] = tampered;
    auto updates = updater();
    ASSERT_NE(updates, nullptr);
    // The refusal comes during the check itself, before any install is offered.
    checkNow(*updates);
    EXPECT_EQ(updates->model().row().status,
              "The update did not verify, so Kestrune did not keep it. Download the latest "
              "version from kestrune.vantorel.com.");
    EXPECT_FALSE(updates->model().row().canInstall);

    server->files[packagePath.toUtf8()] = package;
    auto newer = updater(3); // this copy is already newer than the feed's 2.0
    checkNow(*newer);
    EXPECT_EQ(newer->model().row().status, "Kestrune is up to date.");

    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(current(), QFileInfo(root + "/Kestrune-1.0").absoluteFilePath());
    EXPECT_EQ(versions(), (QStringList{"Kestrune-1.0", "current"}));
    // The refused download must not stay in the data folder either.
    EXPECT_TRUE(QDir(home.path() + "/data/Updates").entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateInstall, AnOlderOrMislabelledPackageIsRefusedAfterItsSignatureChecksOut) {
    // Whoever serves the feed, without the key, can relabel a signed package: the signature
    // verifies, and the package's own build file is what tells.
    struct Case {
        const char* name;
        std::int64_t running;
        QByteArray version;
        std::int64_t build;
    };
    // The package is 2.0, build 2, throughout. The first case lies about both values to a copy of
    // build 3, the second only about the version, the third only about the build.
    const std::vector<Case> cases = {
        {"an older package offered to a newer copy as newer still", 3, "4.0", 4},
        {"the package offered under another version", 1, "2.1", 2},
        {"the package offered under another build", 1, "2.0", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->files["/k/appcast.xml"] = announcing(c.version, c.build);
        // Cleared for each case, so that a relaunch seen below can only come from this one.
        relaunched.clear();
        auto updates = updater(c.running);
        ASSERT_NE(updates, nullptr);
        checkNow(*updates);
        // The check believes the feed's label, because the signature covers the package and not
        // what the feed says about it.
        ASSERT_EQ(updates->model().row().status,
                  "Version " + QString::fromLatin1(c.version) + " is ready to install.");

        updates->model().install();
        // A refused install never asks for a relaunch, so the wait is for the offer to disappear.
        ASSERT_TRUE(test::waitUntil([&] { return !updates->model().row().canInstall; }));
        EXPECT_EQ(updates->model().row().status,
                  "The update did not verify, so Kestrune did not keep it. Download the latest "
                  "version from kestrune.vantorel.com.");
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(current(), QFileInfo(root + "/Kestrune-1.0").absoluteFilePath());
        EXPECT_EQ(versions(), (QStringList{"Kestrune-1.0", "current"}));
        EXPECT_TRUE(QDir(home.path() + "/data/Updates").entryList(QDir::Files).isEmpty());
    }

    // The same package, announced truly, still installs.
    server->files["/k/appcast.xml"] = feed;
    // This runs on the same install folder, which shows that the refusals above left it fit for an
    // update.
    auto updates = updater(1);
    checkNow(*updates);
    ASSERT_EQ(updates->model().row().status, "Version 2.0 is ready to install.");
    updates->model().install();
    ASSERT_TRUE(test::waitUntil([&] { return !relaunched.isEmpty(); }));
    EXPECT_EQ(current(), QFileInfo(root + "/Kestrune-2.0").absoluteFilePath());
}

TEST_F(UpdateInstall, ACopyOutsideASelfContainedInstallBuildsNoUpdater) {
    // The path lies in the build tree, which has no version folder behind a `current` link, so
    // make() returns null.
    auto updates = LiveUpdates::make({.dataFolder = home.path() + "/data",
                                      .executablePath = buildDir + "/bin/kestrune",
                                      .build = 1,
                                      .publicKeyBase64 = publicKey,
                                      .updateHost = {},
                                      .feedURL = {},
                                      .defaults = &defaults,
                                      .share = nullptr,
                                      .prepare = {},
                                      .relaunch = {},
                                      .extraRoots = {}});
    EXPECT_EQ(updates, nullptr);
    // Here the layout is right and the build number 0 alone rules the updater out.
    EXPECT_EQ(updater(0), nullptr);
}

} // namespace
} // namespace kestrune
