/*
 * Keeps a small text file per display: a heading line, then one "key keysym" pair in decimal per
 * line. The constructor settles the path, and an empty path makes write() fail, read() return
 * nothing and clear() do nothing. write() replaces the whole list, so callers pass everything
 * still lent, not just the newest key.
 */
#include "MorseApp/TypeAnywhere/Linux/SpareKeyJournal.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

constexpr char heading[] = "kestrune spare keys";

} // namespace

SpareKeyJournal::SpareKeyJournal(QByteArray display, QString folder) {
    if (display.isEmpty()) {
        display = qgetenv("DISPLAY");
    }
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    QString name = QString::fromLocal8Bit(display);
    // Keeps the display a single file name: ":0.0" becomes "_0.0", and a slash cannot lead into
    // another folder.
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-') {
            c = u'_';
        }
    }
    if (!folder.isEmpty()) {
        m_path = QDir(folder).filePath(QStringLiteral("kestrune-spare-keys-") + name);
    }
}

bool SpareKeyJournal::write(const Lent& lent) const {
    if (m_path.isEmpty()) {
        return false;
    }
    QByteArray text = QByteArray(heading) + '\n';
    for (const auto& [key, keysym] : lent) {
        text += QByteArray::number(key) + ' ' + QByteArray::number(keysym) + '\n';
    }
    // A new file of our own, never one someone put in our place, renamed over the old.
    const QByteArray path = QFile::encodeName(m_path);
    // In the same folder, so that the rename stays within one file system and swaps the file in
    // one step. A leftover from an interrupted write is removed first, as O_EXCL would fail on it.
    const QByteArray scratch = path + ".new";
    ::unlink(scratch.constData());
    const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    qsizetype written = 0;
    // A write may take only part of the text or be interrupted by a signal; the loop goes on from
    // what was written.
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.constData() + written,
                                      static_cast<std::size_t>(text.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += count;
    }
    const bool closed = ::close(fd) == 0;
    // The old journal stays untouched unless the new one was written completely and closed without
    // error.
    if (written != text.size() || !closed || ::rename(scratch.constData(), path.constData()) != 0) {
        ::unlink(scratch.constData());
        return false;
    }
    return true;
}

SpareKeyJournal::Lent SpareKeyJournal::read() const {
    Lent lent;
    if (m_path.isEmpty()) {
        return lent;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != heading) {
        return lent;
    }
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().trimmed().split(' ');
        if (words.size() != 2) {
            continue;
        }
        bool keyOk = false;
        bool symOk = false;
        const uint key = words[0].toUInt(&keyOk);
        const uint keysym = words[1].toUInt(&symOk);
        // X key codes run from 8 to 255, and keysym 0 is NoSymbol; a line outside that is skipped
        // and the rest still read.
        if (keyOk && symOk && key >= 8 && key <= 255 && keysym != 0) {
            lent.emplace_back(static_cast<std::uint8_t>(key), static_cast<std::uint32_t>(keysym));
        }
    }
    return lent;
}

void SpareKeyJournal::clear() const {
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
    }
}

} // namespace kestrune
