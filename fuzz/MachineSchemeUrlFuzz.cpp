// The page's requests for its own files, "ksmachine://app/<path>", resolved in a page folder
// that holds links into and out of it: whatever the URL, what resolves is a file inside the
// folder, of a kind that is served.

#include "FuzzSupport.h"

#include "MorseMachine/MachinePagePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

using namespace kestrune;

namespace {

void write(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

void link(const char* target, const QString& path) {
    ::symlink(target, QFile::encodeName(path).constData());
}

// A page folder with files, a folder, links inside and links out; a secret file beside it.
struct PageFolder {
    QTemporaryDir scratch;
    QString page;
    PageFolder() {
        const QString outer = QFileInfo(scratch.path()).canonicalFilePath();
        page = outer + QStringLiteral("/web");
        write(page + QStringLiteral("/index.html"));
        write(page + QStringLiteral("/src/machine.js"));
        write(page + QStringLiteral("/src/vendor/three.module.js"));
        write(page + QStringLiteral("/still.png"));
        write(page + QStringLiteral("/a b/%41.json"));
        write(page + QStringLiteral("/\u00e9t\u00e9.mjs"));
        write(outer + QStringLiteral("/secret.json"));
        write(outer + QStringLiteral("/web-other/index.html"));
        link("../secret.json", page + QStringLiteral("/out.json"));
        link("..", page + QStringLiteral("/up"));
        link("/etc", page + QStringLiteral("/etc"));
        link("src/machine.js", page + QStringLiteral("/in.js"));
        link("../web-other", page + QStringLiteral("/sibling"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const PageFolder folder;
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString prefix = folder.page + u'/';
    // As typed (tolerant), as the engine hands it over (encoded), and as a path on the host.
    const QUrl urls[] = {
        QUrl(QString::fromUtf8(bytes)),
        QUrl::fromEncoded(bytes, QUrl::StrictMode),
        QUrl(QStringLiteral("ksmachine://app/") + QString::fromUtf8(bytes)),
    };
    for (const QUrl& url : urls) {
        const auto resolved = MachinePagePath::resolve(url, folder.page);
        if (!resolved) {
            continue;
        }
        fuzz::require(resolved->file.startsWith(prefix), "a served file lies in the page folder");
        fuzz::require(QFileInfo(resolved->file).canonicalFilePath() == resolved->file,
                      "the served path is the file's own");
        fuzz::require(QFileInfo(resolved->file).isFile(), "a served path is a file");
        // The folder's links keep their file's kind, so the type named is the file's.
        const QString extension = QFileInfo(resolved->file).suffix().toLower();
        fuzz::require(MachinePagePath::mimeType(extension) == resolved->mimeType,
                      "the type is the file's");
    }
    return 0;
}
