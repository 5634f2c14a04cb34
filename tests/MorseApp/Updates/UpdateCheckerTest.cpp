/*
 * Runs whole update checks: read the feed, choose an item, fetch or reuse its package, and leave
 * it verified in the staging folder. A FakeTransport answers by URL and records what was asked,
 * which lets the tests tell a download from a reuse. Each call of the fixture's check() makes a
 * new checker, so what carries over from one check to the next is the staging folder and the
 * transport. The last two tests call the version and URL rules directly.
 */
#include "MorseApp/Updates/UpdateChecker.h"

#include "MorseApp/Support/Waiting.h"
#include "MorseApp/Updates/UpdateTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace kestrune {
namespace {

using test::FakeTransport;
using test::FeedEntry;
using test::feedOf;
using test::TestSigner;

const QString feedURL = QStringLiteral("https://updates.example/kestrune/appcast.xml");
// Packages must come from exactly this host, which is also the feed's.
const QString host = QStringLiteral("updates.example");

QString packageURL(const QString& version) {
    return QStringLiteral("https://updates.example/Kestrune-%1-linux-x86_64.tar.xz").arg(version);
}

// A failed ASSERT leaves this helper but not the calling test. The file is closed on return, so
// the checker sees all the bytes.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both read as empty bytes.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UpdateChecker : public ::testing::Test {
protected:
    TestSigner signer;
    FakeTransport transport;
    QTemporaryDir data;
    // Members are initialised in the order of declaration, so `data` has to stay above this line.
    QString staging = data.path() + "/Updates";
    // 12 bytes repeated 100 times make 1200, well above the 64 bytes of the full disk and the 100
    // of the truncated download.
    QByteArray package = QByteArray("package 2.1 ").repeated(100);

    // All versions share the same bytes and signature, so the tests tell the chosen item by its
    // version and not by its content.
    FeedEntry entry(const QString& version, std::int64_t build) {
        return {version, build, packageURL(version), signer.sign(package), package.size(), {}};
    }

    // Replaces the feed, but package answers from an earlier call stay until a test clears them.
    void serve(const std::vector<FeedEntry>& entries) {
        transport.answers[feedURL] = feedOf(entries);
        for (const FeedEntry& e : entries) {
            transport.answers[e.url] = package;
        }
    }

    // `build` is the running build: an entry has to be above it, 20 by default, to count as an
    // update.
    UpdateResult check(std::int64_t build = 20) {
        kestrune::UpdateChecker checker(
            {QUrl(feedURL), build, {2, 36, 0}, host, staging, signer.key()}, transport);
        std::optional<UpdateResult> result;
        checker.check([&](UpdateResult r) { result = r; });
        // The callback writes into a local variable, so the method must not return before the
        // answer is there. On a timeout the result below matches no expected sentence.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(UpdateResult{UpdateResult::Failed{"no answer"}});
    }

    QStringList stagedFiles() const {
        return QDir(staging).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(UpdateChecker, StagesTheNewestEligiblePackageVerifiedInAPrivateFolder) {
    // With 20 running, 1.9 (19) is out, and 22 beats 21. Two entries have build 22, and 2.1, which
    // comes first in the feed, is expected to win over 2.1b.
    serve({entry("2.0", 21), entry("2.1", 22), entry("2.1b", 22), entry("1.9", 19)});
    const UpdateResult result = check();

    const auto* ready = std::get_if<UpdateResult::Ready>(&result.value);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->item.shortVersion, "2.1");
    // The staged name is built from the version; the file name in the URL, which also names the
    // platform, is not used.
    EXPECT_EQ(ready->package, staging + "/Kestrune-2.1.tar.xz");
    EXPECT_EQ(read(ready->package), package);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(staging).constData(), &info), 0);
    // The mask removes the file type bits. Nobody but the owner may enter the folder, so other
    // users cannot swap a package after it was verified.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UpdateChecker, AnswersEveryFailureWithItsSentenceAndKeepsNothing) {
    const QString couldNot = kestrune::UpdateChecker::couldNotCheck();
    const QString untrusted = kestrune::UpdateChecker::notTrusted();
    const QString unverified = kestrune::UpdateChecker::didNotVerify();
    const TestSigner stranger;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString sentence;
    };
    // The sentence depends on the step that failed: a feed or download that cannot be had or read
    // gives couldNot, a refused URL untrusted, and wrong bytes unverified. The URL cases carry a
    // correct signature and length, so the URL alone is at fault. In the "user info" case the text
    // before the @ is a user name and the host is evil.example.
    const std::vector<Case> cases = {
        {"feed missing",
         [&] { transport.answers[feedURL] = std::unexpected(TransportError::failed); }, couldNot},
        {"feed huge", [&] { transport.answers[feedURL] = QByteArray(2 << 20, ' '); }, couldNot},
        {"feed truncated",
         [&] { transport.answers[feedURL] = transport.answers[feedURL]->left(150); }, couldNot},
        {"feed not xml", [&] { transport.answers[feedURL] = "{\"version\": 2}"; }, couldNot},
        {"plain http",
         [&] {
             serve({{"2.1",
                     22,
                     "http://updates.example/k.tar.xz",
                     signer.sign(package),
                     package.size(),
                     {}}});
         },
         untrusted},
        {"other host",
         [&] {
             serve({{"2.1",
                     22,
                     "https://elsewhere.example/k.tar.xz",
                     signer.sign(package),
                     package.size(),
                     {}}});
         },
         untrusted},
        {"subdomain",
         [&] {
             serve({{"2.1",
                     22,
                     "https://cdn.updates.example/k.tar.xz",
                     signer.sign(package),
                     package.size(),
                     {}}});
         },
         untrusted},
        {"user info",
         [&] {
             serve({{"2.1",
                     22,
                     "https://updates.example@evil.example/k.tar.xz",
                     signer.sign(package),
                     package.size(),
                     {}}});
         },
         untrusted},
        {"other key",
         [&] {
             serve({{"2.1", 22, packageURL("2.1"), stranger.sign(package), package.size(), {}}});
         },
         unverified},
        {"longer than announced",
         [&] {
             serve({entry("2.1", 22)});
             transport.answers[packageURL("2.1")] = package + "more";
         },
         unverified},
        {"truncated package",
         [&] {
             serve({entry("2.1", 22)});
             transport.answers[packageURL("2.1")] = package.left(100);
         },
         unverified},
        {"package missing",
         [&] {
             serve({entry("2.1", 22)});
             transport.answers[packageURL("2.1")] = std::unexpected(TransportError::failed);
         },
         couldNot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.answers.clear();
        // Each case starts from a feed that would succeed, and arrange() then spoils one thing.
        // The "feed truncated" case needs this order, as it cuts the feed already served.
        serve({entry("2.1", 22)});
        c.arrange();
        ASSERT_TRUE(QDir().mkpath(staging));
        // A package staged earlier must survive a failed check, and no part of the new one may
        // appear beside it.
        write(staging + "/Kestrune-2.0.tar.xz", "older");
        EXPECT_EQ(check(), UpdateResult{UpdateResult::Failed{c.sentence}});
        EXPECT_THAT(stagedFiles(), ::testing::ElementsAre("Kestrune-2.0.tar.xz"));
    }
}

TEST_F(UpdateChecker, ADowngradeOrTheSameBuildIsUpToDateAndEmptiesTheStagingFolder) {
    serve({entry("1.9", 19), entry("2.0", 20)});
    ASSERT_TRUE(QDir().mkpath(staging));
    write(staging + "/Kestrune-2.0.tar.xz", "older");
    write(staging + "/notes.txt", "mine");
    write(staging + "/Kestrune-2.0.pkg", "other extension");

    // Neither 19 nor 20 is above the running 20. The cleanup that follows removes
    // Kestrune-2.0.tar.xz but keeps files whose name or extension does not fit.
    EXPECT_EQ(check(20), UpdateResult{UpdateResult::UpToDate{}});
    EXPECT_THAT(stagedFiles(), ::testing::ElementsAre("Kestrune-2.0.pkg", "notes.txt"));
}

TEST_F(UpdateChecker, ReusesAStagedPackageThatVerifiesAndReplacesOneThatWasAltered) {
    serve({entry("2.1", 22)});
    ASSERT_TRUE(QDir().mkpath(staging));
    write(staging + "/Kestrune-2.1.tar.xz", package);
    write(staging + "/Kestrune-2.0.tar.xz", "older");

    ASSERT_TRUE(std::holds_alternative<UpdateResult::Ready>(check().value));
    // Only the feed was asked for: the staged file passed verification, so nothing was downloaded.
    // The outdated 2.0 package is removed all the same.
    EXPECT_THAT(transport.asked, ::testing::ElementsAre(feedURL));
    EXPECT_THAT(stagedFiles(), ::testing::ElementsAre("Kestrune-2.1.tar.xz"));

    write(staging + "/Kestrune-2.1.tar.xz", "altered");
    // Forgets the first check's requests, so that the list below shows the second check alone.
    transport.asked.clear();
    ASSERT_TRUE(std::holds_alternative<UpdateResult::Ready>(check().value));
    EXPECT_THAT(transport.asked, ::testing::ElementsAre(feedURL, packageURL("2.1")));
    EXPECT_EQ(read(staging + "/Kestrune-2.1.tar.xz"), package);
}

TEST_F(UpdateChecker, AStagingFolderThatCannotBeWrittenFailsAndStagesNothing) {
    serve({entry("2.1", 22)});
    // A plain file in the folder's place blocks its creation even for root, whom permission bits
    // would not stop.
    write(staging, "a file where the folder should be");
    EXPECT_EQ(check(),
              UpdateResult{UpdateResult::Failed{kestrune::UpdateChecker::couldNotCheck()}});
    EXPECT_EQ(read(staging), "a file where the folder should be");
}

TEST_F(UpdateChecker, AFullDiskWhileStagingFailsAndLeavesNoPartOfThePackage) {
    serve({entry("2.1", 22)});
    UpdateResult result;
    {
        // 64 bytes are far fewer than the package's 1200, so the write fails partway. Hidden files
        // are listed too, so a partial file under a temporary name would be noticed.
        const test::DiskAlmostFull full(64);
        result = check();
    }
    EXPECT_EQ(result, UpdateResult{UpdateResult::Failed{kestrune::UpdateChecker::couldNotCheck()}});
    EXPECT_TRUE(stagedFiles().isEmpty()) << stagedFiles().join(u' ').toStdString();
}

TEST(UpdateCheckerRules, MinimumSystemVersions) {
    const SystemVersion system{14, 4, 1};
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {std::nullopt, true}, {"14", true},        {"14.4.1", true}, {"14.5", false},
        {"15", false},        {"14.4.1.0", false}, {"", false},      {"14.a", false},
        {"14..4", true},      {".14", true},       {"+14", true},    {"-1", true},
    };
    for (const auto& [minimum, runs] : cases) {
        EXPECT_EQ(kestrune::UpdateChecker::runs(minimum, system), runs)
            << minimum.value_or("none").toStdString();
    }
}

TEST(UpdateCheckerRules, TrustsOnlyHttpsOnTheExactHostText) {
    // The text is compared as it stands, without normalising, so upper case in the scheme or host
    // is refused although it means the same address. After the host the text may end or go on with
    // a slash or a question mark. A port is refused, and so is a longer name that merely begins
    // with the host.
    const std::vector<std::pair<QString, bool>> cases = {
        {"https://updates.example/k.tar.xz", true},
        {"https://updates.example", true},
        {"https://updates.example?x", true},
        {"http://updates.example/k.tar.xz", false},
        {"HTTPS://updates.example/k.tar.xz", false},
        {"https://Updates.example/k.tar.xz", false},
        {"https://updates.example:8443/k.tar.xz", false},
        {"https://updates.example.evil.example/k.tar.xz", false},
        {"https://evil.example/updates.example/k.tar.xz", false},
        {"https://user@updates.example/k.tar.xz", false},
        {"//updates.example/k.tar.xz", false},
    };
    for (const auto& [url, trusted] : cases) {
        EXPECT_EQ(kestrune::UpdateChecker::trusted(url, QStringLiteral("updates.example")), trusted)
            << url.toStdString();
    }
}

} // namespace
} // namespace kestrune
