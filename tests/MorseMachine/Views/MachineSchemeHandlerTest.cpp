/*
 * Checks how a ksmachine URL is mapped to a file in the page folder and its MIME type, or to
 * nothing. The fixture builds a new folder tree for each test, with good files, odd names, links
 * and neighbours outside the root. The tests then call the handler's static functions directly,
 * with no web engine running. Most refused URLs differ from a served one in a single respect, so
 * the tree and the URL tables have to be changed together.
 */
#include "MorseMachine/Views/MachineSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed assertion leaves only this helper; SetUp goes on, though the test is still marked
    // as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A page folder inside a scratch folder, with secrets beside it and links that lead out.
struct PageFolder : ::testing::Test {
    // Removes the whole tree when the fixture is destroyed, so no test sees another's files.
    QTemporaryDir scratch;
    QString root;

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path() + "/web";
        write(root + "/index.html", "<!doctype html>");
        write(root + "/src/main.js", "export {};");
        write(root + "/src/util.mjs", "export {};");
        write(root + "/still.png", "png");
        write(root + "/data.json", "{}");
        write(root + "/img/Logo.PNG", "png");
        write(root + "/fonts/Mono-Bold.ttf", "ttf");
        write(root + "/fonts/Sans-SemiBold.otf", "otf");
        write(root + "/notes.txt", "text");
        write(root + "/README", "text");
        write(root + "/a b.js", "space");
        // A single backslash, which is an ordinary character in a Linux file name. The file
        // exists, so the refusal of its URL cannot be put down to a missing file.
        write(root + "/back\\slash.js", "odd");
        // A folder with a listed extension: the name alone would pass, so the handler must also
        // see that it is no file.
        QDir().mkpath(root + "/maps.json");
        write(scratch.path() + "/secret.js", "secret");
        // The sibling's path begins with the same characters as the root's, "web", so comparing
        // plain prefixes without a closing slash would take it for a file inside.
        write(scratch.path() + "/web-other/x.js", "sibling");
        // The link's own path lies inside the root and only its target lies outside, which shows
        // just after links are resolved.
        QFile::link(scratch.path() + "/secret.js", root + "/leak.js");
        // Leads to the root's parent, so paths through it reach the secret and the sibling without
        // any dot segments.
        QFile::link(scratch.path(), root + "/up");
        QFile::link(root + "/src/main.js", root + "/inner.js");
    }

    std::optional<MachineSchemeHandler::Resolved> resolve(const QString& url) const {
        return MachineSchemeHandler::resolve(QUrl(url), root);
    }
    QString canonical(const QString& relative) const {
        // Links are resolved here as well, since the scratch folder may itself be reached through
        // one. The result is empty for a file that does not exist.
        return QFileInfo(root + "/" + relative).canonicalFilePath();
    }
};

} // namespace

TEST_F(PageFolder, ServesTheKnownKindsInsideTheFolder) {
    struct Case {
        const char* url;
        const char* file;
        const char* type;
    };
    // Query and fragment play no part in finding the file. Scheme and host match in either case,
    // while the path keeps its case, as Logo.PNG shows.
    const Case cases[] = {
        {"ksmachine://app/index.html", "index.html", "text/html"},
        {"ksmachine://app/index.html?export", "index.html", "text/html"},
        {"ksmachine://app/index.html#top", "index.html", "text/html"},
        {"KSMACHINE://APP/index.html", "index.html", "text/html"},
        {"ksmachine://app/src/main.js", "src/main.js", "text/javascript"},
        {"ksmachine://app/src/util.mjs", "src/util.mjs", "text/javascript"},
        {"ksmachine://app/still.png", "still.png", "image/png"},
        {"ksmachine://app/data.json", "data.json", "application/json"},
        {"ksmachine://app/img/Logo.PNG", "img/Logo.PNG", "image/png"},
        {"ksmachine://app/fonts/Mono-Bold.ttf", "fonts/Mono-Bold.ttf", "font/ttf"},
        {"ksmachine://app/fonts/Sans-SemiBold.otf", "fonts/Sans-SemiBold.otf", "font/otf"},
        {"ksmachine://app/a%20b.js", "a b.js", "text/javascript"},
        // A link that stays inside the folder is followed.
        {"ksmachine://app/inner.js", "src/main.js", "text/javascript"},
    };
    for (const Case& c : cases) {
        const auto resolved = resolve(c.url);
        // Has to stop the test on failure, because the next lines dereference the optional.
        ASSERT_TRUE(resolved) << c.url;
        EXPECT_EQ(resolved->file, canonical(c.file)) << c.url;
        EXPECT_EQ(resolved->mimeType, c.type) << c.url;
    }
}

TEST_F(PageFolder, RefusesEveryPathThatCouldLeaveOrMisnameTheFolder) {
    // Several of these would name an existing file once decoded or tidied, such as
    // a/../index.html, src%2fmain.js and back%5cslash.js, so they must be refused for their
    // spelling. Others are spelt well but lead out through a link, name a folder or a kind not
    // listed, or carry a user, port, host or scheme that is not the page's own.
    const char* hostile[] = {
        "ksmachine://app",
        "ksmachine://app/",
        "ksmachine://app//index.html",
        "ksmachine://app/src/",
        "ksmachine://app/a/../index.html",
        "ksmachine://app/./index.html",
        "ksmachine://app/..",
        "ksmachine://app/../secret.js",
        "ksmachine://app/%2e%2e/secret.js",
        "ksmachine://app/%2E%2E/secret.js",
        "ksmachine://app/.%2e/secret.js",
        "ksmachine://app/%2e/index.html",
        "ksmachine://app/src%2fmain.js",
        "ksmachine://app/src%2Fmain.js",
        "ksmachine://app/..%2fsecret.js",
        "ksmachine://app/%2fetc%2fpasswd.json",
        "ksmachine://app/..%5csecret.js",
        "ksmachine://app/back%5cslash.js",
        "ksmachine://app/back\\slash.js",
        "ksmachine://app/index.html%00.png",
        "ksmachine://app/%ff.js",
        "ksmachine://app/leak.js",
        "ksmachine://app/up/secret.js",
        "ksmachine://app/up/web-other/x.js",
        "ksmachine://app/maps.json",
        "ksmachine://app/missing.js",
        "ksmachine://app/notes.txt",
        "ksmachine://app/README",
        "ksmachine://app/index.",
        "ksmachine://user@app/index.html",
        "ksmachine://@app/index.html",
        "ksmachine://app:8080/index.html",
        "ksmachine://other/index.html",
        "ksmachine://app.evil/index.html",
        "http://app/index.html",
        "file:///etc/passwd",
        "ksmachine:index.html",
        "ksmachine:/index.html",
    };
    for (const char* url : hostile) {
        EXPECT_FALSE(resolve(url)) << url;
    }
    // An absolute path handed over as the root's child never escapes either.
    EXPECT_FALSE(MachineSchemeHandler::resolve(
        QUrl("ksmachine://app/" + scratch.path() + "/secret.js"), root));
}

TEST_F(PageFolder, AMissingRootServesNothing) {
    // The canonical path of a missing folder is empty, and every path begins with an empty prefix,
    // so the root has to be checked before anything is compared with it.
    EXPECT_FALSE(MachineSchemeHandler::resolve(QUrl("ksmachine://app/index.html"),
                                               scratch.path() + "/nowhere"));
    EXPECT_FALSE(MachineSchemeHandler::resolve(QUrl("ksmachine://app/index.html"), QString()));
}

TEST(MachineSchemeHandler, ServesOnlyTheListedKinds) {
    // The fallback makes a refused kind show up as a text mismatch instead of dereferencing an
    // empty optional.
    EXPECT_EQ(MachineSchemeHandler::mimeType("html").value_or(""), "text/html");
    EXPECT_EQ(MachineSchemeHandler::mimeType("mjs").value_or(""), "text/javascript");
    // "HTML" is refused because the lookup takes lower case only; that Logo.PNG is still served is
    // down to resolve().
    for (const char* other : {"htm", "css", "svg", "txt", "", "HTML", "wasm", "woff", "ttc"}) {
        EXPECT_FALSE(MachineSchemeHandler::mimeType(other)) << other;
    }
    // The same URL heads the table of served ones, so the start page is known to resolve.
    EXPECT_EQ(MachineSchemeHandler::indexUrl().toString(), "ksmachine://app/index.html");
}
