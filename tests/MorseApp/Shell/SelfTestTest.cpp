/*
 * Runs the application's self test on temporary folder trees and compares its report line by line.
 * A Tree lays out bin/ and share/kestrune/web, its bundle() points at bin/, and SelfTest::check()
 * turns that and an environment into lines and a pass flag. Positions in the report matter: four
 * opening lines come before those about the web page, and a missing file adds a line that pushes
 * the later ones down. The other tests call single steps directly, such as decoding, the tape
 * round trip and pasted Morse, or compare the page folder with the machine's own.
 */
#include "MorseApp/Shell/SelfTest.h"

#include "MorseApp/Shell/KestruneApp.h"
#include "MorseMachine/MachineResources.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// A tree with bin/ and a machine page folder holding the given files (empty ones will do).
struct Tree {
    // Deletes the whole tree when it goes out of scope, so a Tree must outlive the checks made on
    // its bundle.
    QTemporaryDir root;

    // The page folder comes into being only as the parent of a listed file. An empty list
    // therefore leaves bin/ and nothing under share/.
    explicit Tree(const QStringList& pageFiles, bool buildTree = false) {
        QDir().mkpath(bin());
        for (const QString& name : pageFiles) {
            const QString path = QDir(web()).filePath(name);
            // Opening a file does not create its folders, and vendor/three.module.js needs one
            // more level than index.html.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (buildTree) {
            // Lies beside bin/, one level above the folder that bundle() names.
            QFile cache(root.filePath(QStringLiteral("CMakeCache.txt")));
            EXPECT_TRUE(cache.open(QIODevice::WriteOnly));
        }
    }
    QString bin() const { return root.filePath(QStringLiteral("bin")); }
    QString web() const { return root.filePath(QStringLiteral("share/kestrune/web")); }
    SelfTest::Bundle bundle() const { return {bin()}; }
};

// The two page files whose absence the self test reports, each with a line of its own.
const QStringList wholePage{QStringLiteral("index.html"), QStringLiteral("vendor/three.module.js")};

// Looks at the start of each line only, so a line that merely mentions a failure further on is not
// counted.
int failures(const QStringList& lines) {
    int count = 0;
    for (const QString& line : lines) {
        count += line.startsWith(u"FAIL: ") ? 1 : 0;
    }
    return count;
}

TEST(SelfTest, AHealthyInstalledCopyReportsElevenLinesAndPasses) {
    const Tree tree(wholePage);
    // Checked first because an installed copy has one line more, and the indices below depend on
    // it.
    ASSERT_TRUE(tree.bundle().isInstalled());
    // Starts empty, not as a copy of the process's variables, so the machine running the test
    // cannot influence the report.
    QProcessEnvironment environment;
    // Set on purpose: the report must still say that no harness hooks were read.
    environment.insert(QStringLiteral("KESTRUNE_EXPORT_CHECK"), QStringLiteral("1"));
    const SelfTest::Report report = SelfTest::check(tree.bundle(), environment);
    EXPECT_TRUE(report.passed) << report.lines.join('\n').toStdString();
    // Stops here on a wrong count, since the lines below are read by index.
    ASSERT_EQ(report.lines.size(), 11) << report.lines.join('\n').toStdString();
    EXPECT_EQ(report.lines[0], "running on " + QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(report.lines[1], "harness hooks read: none");
    EXPECT_EQ(report.lines[2], "support folder " + KestruneApp::supportDirectory());
    EXPECT_EQ(report.lines[3], "web " + QDir::cleanPath(tree.web()));
    EXPECT_EQ(report.lines[4], "web bundle is inside the app");
    EXPECT_EQ(report.lines[5], "decoded SOS at 48000 Hz (pitch 600 Hz, 15.0 WPM)");
    EXPECT_EQ(report.lines[6], "decoded SOS at 44100 Hz (pitch 600 Hz, 15.0 WPM)");
    EXPECT_EQ(report.lines[7], "machine-sent HELLO decoded through SoundCore.play at 48000 Hz in "
                               "128-frame blocks (pitch 600 Hz, 18.0 WPM, still playing false)");
    // The word count stands between the tested beginning and end, so it may change without
    // breaking the test, while 20 chapters and 40 sentences are fixed.
    EXPECT_TRUE(report.lines[8].startsWith("course passes its checks: 20 chapters, "))
        << report.lines[8].toStdString();
    EXPECT_TRUE(
        report.lines[8].endsWith(" words, every word sendable through its chapter, 40 sentences"));
    // SOS is three letters of three marks, so 9 marks, and a single word gives 0 word starts. The
    // byte count is left open.
    EXPECT_TRUE(report.lines[9].startsWith(
        "session tape round trip: 9 marks, 3 letters and 0 word starts through "));
    EXPECT_TRUE(report.lines[9].endsWith(" bytes of JSON; paper() prints SOS over 9 spans"));
    EXPECT_EQ(report.lines[10], "pasted SOS reads SOS: \"... --- ...\" parsed to 3 letters, and "
                                "the tape it plays prints SOS");
}

TEST(SelfTest, ABuildTreeOrABareExecutableHasNoLineAboutThePagesPlace) {
    const Tree build(wholePage, true);
    EXPECT_FALSE(build.bundle().isInstalled()) << "a CMakeCache.txt marks a build tree";
    const SelfTest::Report report = SelfTest::check(build.bundle(), {});
    EXPECT_TRUE(report.passed);
    // One less than the 11 of an installed copy, because the line on where the page lies is left
    // out.
    EXPECT_EQ(report.lines.size(), 10);
    EXPECT_FALSE(report.lines.join('\n').contains(u"inside"));

    // An executable outside any bin/ folder.
    QTemporaryDir elsewhere;
    const SelfTest::Bundle bare{elsewhere.path()};
    EXPECT_FALSE(bare.isInstalled());
    const SelfTest::Report alone = SelfTest::check(bare, {});
    EXPECT_FALSE(alone.passed) << "it finds no page";
    EXPECT_EQ(failures(alone.lines), 2);
    // The 10 lines of a copy that is not installed, plus one for each of the two missing files.
    EXPECT_EQ(alone.lines.size(), 12);
    EXPECT_EQ(alone.lines[4], "FAIL: the web bundle has no index.html");
    EXPECT_EQ(alone.lines[5], "FAIL: the web bundle has no vendor/three.module.js");
}

TEST(SelfTest, AMissingThreeJsIsOneFailureAndEveryLaterCheckStillRuns) {
    const Tree tree({QStringLiteral("index.html")});
    const SelfTest::Report report = SelfTest::check(tree.bundle(), {});
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(failures(report.lines), 1);
    // The 11 usual lines plus one failure. It takes index 4, so the line on the page's place moves
    // to 5 and the last line from 10 to 11.
    ASSERT_EQ(report.lines.size(), 12);
    EXPECT_EQ(report.lines[4], "FAIL: the web bundle has no vendor/three.module.js");
    EXPECT_EQ(report.lines[5], "web bundle is inside the app");
    EXPECT_TRUE(report.lines[11].startsWith(u"pasted SOS reads SOS"));
}

TEST(SelfTest, APageFromOutsideTheInstalledTreeEndsTheTestAtOnce) {
    // The page folder is a link to a page elsewhere.
    const Tree tree({});
    const Tree other(wholePage);
    // An empty Tree has no share/kestrune, and the link needs that folder to exist. The name web
    // itself must stay free for the link.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(tree.web()).absolutePath()));
    ASSERT_TRUE(QFile::link(other.web(), tree.web()));
    const SelfTest::Report linked = SelfTest::check(tree.bundle(), {});
    EXPECT_FALSE(linked.passed);
    // Four opening lines and the failure. Neither file is reported missing, because both can be
    // reached through the link; what counts is where the page really lies.
    ASSERT_EQ(linked.lines.size(), 5) << linked.lines.join('\n').toStdString();
    EXPECT_EQ(linked.lines[4], "FAIL: the web bundle is not inside the app's share/kestrune");

    // No page at all: the two missing files, then the same end.
    const Tree empty({});
    QDir(empty.web()).removeRecursively();
    const SelfTest::Report none = SelfTest::check(empty.bundle(), {});
    // Four opening lines, two missing files and the final failure make 7, of which 3 are failures.
    EXPECT_EQ(none.lines.size(), 7);
    EXPECT_EQ(failures(none.lines), 3);
    EXPECT_EQ(none.lines.back(), "FAIL: the web bundle is not inside the app's share/kestrune");
}

TEST(SelfTest, SilenceHeardFailsWithNothingBetweenTheQuotes) {
    // One second of sound at 48000 samples per second.
    const std::vector<float> silence(48000, 0.0f);
    const SelfTest::Heard heard = SelfTest::hear(silence, 48000);
    EXPECT_EQ(heard.text, "");
    const auto [line, ok] = SelfTest::decodedLine(heard, 48000);
    EXPECT_FALSE(ok);
    EXPECT_EQ(line, "FAIL: decoded \"\" at 48000 Hz (pitch none, ? WPM), expected SOS");
    // The pitch is rounded to a whole number and the speed to one decimal, so 612.4 prints as 612
    // and 14.96 as 15.0. A pitch other than 600 Hz still passes.
    const auto [right, passed] = SelfTest::decodedLine({"SOS", 612.4, 14.96}, 44100);
    EXPECT_TRUE(passed);
    EXPECT_EQ(right, "decoded SOS at 44100 Hz (pitch 612 Hz, 15.0 WPM)");
}

TEST(SelfTest, ATapeThatDoesNotComeBackIntactFails) {
    // The step through JSON is passed in as a function, so a test can replace it with one that
    // fails or returns a changed tape.
    const SelfTest::TapeTrip refused = SelfTest::tapeRoundTrip(
        QStringLiteral("SOS"),
        [](const SessionTape&) -> std::expected<std::pair<SessionTape, qsizetype>, std::string> {
            return std::unexpected(std::string("broken"));
        });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.detail, "the record did not come back from JSON");
    // Without a returned tape there is nothing to count, so the marks stay at 0.
    EXPECT_EQ(refused.marks, 0);

    const SelfTest::TapeTrip shortened =
        SelfTest::tapeRoundTrip(QStringLiteral("SOS"), [](const SessionTape& tape) {
            // Six of the nine marks are the S and the O, which gives 2 letters and the print SO.
            // The 42 is only handed on to the message.
            return std::expected<std::pair<SessionTape, qsizetype>, std::string>(
                std::pair(tape.prefix(6), qsizetype(42)));
        });
    EXPECT_FALSE(shortened.ok);
    EXPECT_EQ(shortened.detail, "6 marks, 2 letters and 0 word starts through 42 bytes of JSON; "
                                "paper() prints SO over 6 spans, not the SOS over 9 it was");

    const SelfTest::TapeTrip whole =
        SelfTest::tapeRoundTrip(QStringLiteral("SOS"), &SelfTest::jsonRoundTrip);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.printed, "SOS");
    EXPECT_EQ(whole.marks, 9);
    EXPECT_GT(whole.bytes, 0);
}

TEST(SelfTest, PastedMorseReadsByTheCoursesLabels) {
    struct Case {
        const char* text;
        const char* read;
        const char* printed;
    };
    // A slash separates words in the text read, while the printed tape sets punctuation against
    // the word before it: "HI !" prints as "HI!". Eight dots without a gap read as two H of four
    // dots each, and text without Morse gives two empty strings.
    const Case cases[] = {
        {"... --- ...", "SOS", "SOS"}, {".... .. / -.-.--", "HI !", "HI!"},
        {"...-.- ..--", "SK?", "SK?"}, {"........", "HH", "HH"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        const SelfTest::Pasted pasted = SelfTest::pasted(QString::fromUtf8(c.text));
        EXPECT_EQ(pasted.read, c.read) << c.text;
        EXPECT_EQ(pasted.printed, c.printed) << c.text;
    }
}

// Both paths are worked out for the running test program. If they differed, the self test could
// pass on a page that the machine does not open.
TEST(SelfTest, ThisProcesssPageIsTheOneTheMachineLoads) {
    EXPECT_EQ(SelfTest::Bundle::main().webDirectory(), MachineResources::webDirectory());
}

} // namespace
} // namespace kestrune
