/*
 * Turns the list of files that could not be read into one message: a headline with the count, a
 * bulleted line for each file in the order given, and a closing sentence. What each line says
 * depends on where the file is kept now, whether a newer version saved it, and which older copies
 * were removed.
 */
#include "MorseApp/Shell/StartupNotice.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace kestrune {

namespace {

// The file's name beside the data folder: "settings.json", "Library/<id>.json".
QString shortName(const QString& path) {
    // Only a parent folder named exactly "Library" is kept: "/data/Library/a.json" gives
    // "Library/a.json", "/data/settings.json" gives "settings.json".
    const QFileInfo file(path);
    const QString folder = file.dir().dirName();
    return folder == QStringLiteral("Library") ? folder + u'/' + file.fileName() : file.fileName();
}

QString line(const UnreadFile& file) {
    const QString name = shortName(file.path);
    // Each reason is set in a sentence of its own here.
    QString reason = file.reason;
    // The reason goes inside parentheses, so "Access denied." becomes "Access denied" and the full
    // stop comes after them.
    while (reason.endsWith(u'.')) {
        reason.chop(1);
    }
    // Tested first: a file still at its own path has no copy to name, even when it is marked
    // newer.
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
    const QString kept = QDir::toNativeSeparators(file.keptAt);
    if (file.removedCopies.isEmpty()) {
        // All values go into one arg() call, which fills the places in a single pass: a "%1"
        // within a file name or reason stays as it is.
        return QStringLiteral("\u2022 %1 could not be read (%2). It is kept as %3.")
            .arg(name, reason, kept);
    }
    // The only copy removed had the very path the new one took, so it was replaced rather than
    // deleted to limit the number.
    if (file.removedCopies == QStringList{file.keptAt}) {
        return QStringLiteral("\u2022 %1 could not be read (%2). It is kept as %3, in place of "
                              "the older copy kept there before.")
            .arg(name, reason, kept);
    }
    QStringList removed;
    for (const QString& copy : file.removedCopies) {
        // File names alone, since the full path of the kept copy is already in the sentence.
        removed.append(QFileInfo(copy).fileName());
    }
    return QStringLiteral("\u2022 %1 could not be read (%2). It is kept as %3; to keep the "
                          "number of copies small, the oldest (%4) was deleted.")
        .arg(name, reason, kept, removed.join(QStringLiteral(", ")));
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
    // One removed copy for any file is enough to drop the closing claim that nothing was deleted.
    const bool removed = std::ranges::any_of(
        files, [](const UnreadFile& file) { return !file.removedCopies.isEmpty(); });
    QString closing = files.size() == 1 ? QStringLiteral("Kestrune started without it.")
                                        : QStringLiteral("Kestrune started without them.");
    if (!removed) {
        closing += QStringLiteral(" Nothing was deleted.");
    }
    // The blank line sets the closing sentence apart from the bullets.
    return StartupNotice{headline, lines.join(u'\n') + QStringLiteral("\n\n") + closing};
}

} // namespace kestrune
