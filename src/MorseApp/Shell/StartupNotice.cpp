#include "MorseApp/Shell/StartupNotice.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kestrune {

namespace {

// The file's name beside the data folder: "settings.json", "Library/<id>.json".
QString shortName(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.dir().dirName();
    return folder == QStringLiteral("Library") ? folder + u'/' + file.fileName() : file.fileName();
}

QString line(const UnreadFile& file) {
    const QString name = shortName(file.path);
    // Each reason is set in a sentence of its own here.
    QString reason = file.reason;
    while (reason.endsWith(u'.')) {
        reason.chop(1);
    }
    if (file.keptAt == file.path) {
        return QStringLiteral("\u2022 %1 could not be read (%2). It is left as it is and "
                              "nothing is written over it.")
            .arg(name, reason);
    }
    if (file.newer) {
        return QStringLiteral("\u2022 %1 was saved by a newer version of Kestrune. A copy is "
                              "kept as %2.")
            .arg(name, QDir::toNativeSeparators(file.keptAt));
    }
    return QStringLiteral("\u2022 %1 could not be read (%2). It is kept as %3.")
        .arg(name, reason, QDir::toNativeSeparators(file.keptAt));
}

} // namespace

std::optional<StartupNotice> StartupNotice::unreadFiles(const std::vector<UnreadFile>& files) {
    if (files.empty()) {
        return std::nullopt;
    }
    QStringList lines;
    for (const UnreadFile& file : files) {
        lines.append(line(file));
    }
    const QString headline =
        files.size() == 1
            ? QStringLiteral("Kestrune couldn\u2019t read one of its files.")
            : QStringLiteral("Kestrune couldn\u2019t read %1 of its files.").arg(files.size());
    return StartupNotice{headline,
                         lines.join(u'\n') +
                             QStringLiteral("\n\nKestrune started without them; nothing was "
                                            "deleted.")};
}

} // namespace kestrune
