#include "MorseApp/Shell/DataFolderAccess.h"

#include "MorseApp/Kit/PlainToolTip.h"
#include "MorseApp/Shell/LogCategories.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The nearest part of the path that exists: where a folder that could not be made failed.
QString existingPart(QString path) {
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString up = QFileInfo(path).path();
        if (up == path) {
            break;
        }
        path = up;
    }
    return path;
}

} // namespace

DataFolderProblem DataFolderProblem::diagnose(const QString& folder) {
    DataFolderProblem problem{folder, {}, false};
    const QByteArray path = QFile::encodeName(folder);
    const QFileInfo info(folder);
    if (!info.isDir()) {
        // Not made: say why from the part that exists, a file in the way of a folder included.
        const QString part = existingPart(folder);
        if (info.exists() || !QFileInfo(part).isDir()) {
            problem.reason = errorText(ENOTDIR);
        } else if (::access(QFile::encodeName(part).constData(), W_OK | X_OK) != 0) {
            problem.reason = errorText(errno);
        } else {
            problem.reason = errorText(EACCES);
        }
        return problem;
    }
    problem.readable = ::access(path.constData(), R_OK | X_OK) == 0;
    // What a file made there meets: a read-only file system, a full disk, no permission. The
    // probe is gone at once; where it cannot be made nothing is left.
    const QByteArray probe = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".kestrune-probe-%1").arg(::getpid())));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem.reason = errorText(errno);
        return problem;
    }
    const bool written = ::write(fd, "1234567890", 10) == 10 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    ::unlink(probe.constData());
    problem.reason = written ? QStringLiteral("its lock file cannot be made") : errorText(error);
    return problem;
}

QString DataFolderProblem::headline() const {
    return readable ? QStringLiteral("Kestrune can\u2019t save in its data folder.")
                    : QStringLiteral("Kestrune can\u2019t use its data folder.");
}

QString DataFolderProblem::why() const {
    return readable ? QStringLiteral("Nothing can be saved in this folder: %1.").arg(reason)
                    : QStringLiteral("This folder can\u2019t be used: %1.").arg(reason);
}

QString DataFolderProblem::advice() const {
    return readable ? QStringLiteral("Open Read-Only shows your Library, the course and your "
                                     "settings, but nothing you change is saved. Quit leaves the "
                                     "folder as it is.")
                    : QStringLiteral("Check the folder and its permissions, then open Kestrune "
                                     "again.");
}

QString DataFolderProblem::explanation() const {
    return why() + QStringLiteral("\n\u201c%1\u201d\n\n").arg(folder) + advice();
}

QString DataFolderProblem::stderrLine(bool openedReadOnly) const {
    if (openedReadOnly) {
        return QStringLiteral("Kestrune opened the data folder %1 read-only: nothing can be saved "
                              "there (%2), so nothing is saved this run.")
            .arg(folder, reason);
    }
    if (readable) {
        return QStringLiteral("Kestrune did not start: nothing can be saved in the data folder "
                              "%1 (%2).")
            .arg(folder, reason);
    }
    return QStringLiteral("Kestrune cannot start: the data folder %1 cannot be %2 (%3).")
        .arg(folder, QFileInfo(folder).isDir() ? QStringLiteral("used") : QStringLiteral("made"),
             reason);
}

namespace DataFolderDialog {

std::unique_ptr<QMessageBox> make(const DataFolderProblem& problem, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Kestrune"));
    box->setText(problem.headline());
    // The path on a line of its own that never wraps (a path wraps at its slashes, the opening
    // quote left alone on a line), shortened in its middle when it is too long; the whole path
    // in the tooltip.
    const QString path = box->fontMetrics().elidedText(
        QStringLiteral("\u201c%1\u201d").arg(problem.folder), Qt::ElideMiddle, pathWidth);
    box->setInformativeText(QStringLiteral("<p>%1</p><p style=\"white-space:pre\">%2</p><p>%3</p>")
                                .arg(problem.why().toHtmlEscaped(), path.toHtmlEscaped(),
                                     problem.advice().toHtmlEscaped()));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setToolTip(plainToolTip(problem.folder));
    } else {
        box->setToolTip(plainToolTip(problem.folder));
    }
    QPushButton* quitButton = box->addButton(quit, QMessageBox::RejectRole);
    box->setEscapeButton(quitButton);
    if (problem.readable) {
        QPushButton* open = box->addButton(openReadOnly, QMessageBox::AcceptRole);
        box->setDefaultButton(open);
    } else {
        box->setDefaultButton(quitButton);
    }
    return box;
}

bool ask(const DataFolderProblem& problem) {
    const std::unique_ptr<QMessageBox> box = make(problem);
    box->show();
    // The log says what the user is shown, for a start that ends here.
    qCInfo(appLog, "data folder dialog: %s %s", qUtf8Printable(problem.headline()),
           qUtf8Printable(problem.why()));
    box->exec();
    const QAbstractButton* chosen = box->clickedButton();
    return problem.readable && chosen && chosen->text() == openReadOnly;
}

} // namespace DataFolderDialog

} // namespace kestrune
