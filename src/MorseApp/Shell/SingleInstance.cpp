/*
 * Lets a second start of the program hand over to the one already running, through a local socket
 * in a folder private to the user. Both sides derive the same name with `socketPath`. The running
 * instance calls `listen` and serves requests in `answer`, while the newcomer calls `askToShow`
 * and learns whether its request was met. `bringToFront` is separate from the socket and raises a
 * window on X11.
 */
#include "MorseApp/Shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

// Prefers the session's runtime folder and falls back to the temporary one. That one is shared
// between users, so the name carries the user id, as in "/tmp/kestrune-1000".
std::expected<QString, QString> SingleInstance::socketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir()
            ? QDir(runtime).filePath(QStringLiteral("kestrune"))
            : QDir(QDir::tempPath()).filePath(QStringLiteral("kestrune-%1").arg(::getuid()));
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is accepted at this point, because the checks that follow decide whether
    // it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Another user's folder, or one others may enter, would let them answer in our place.
    struct stat status {};
    // `lstat` does not follow a symbolic link, so a link in the folder's place fails the directory
    // test instead of being judged by its target.
    if (::lstat(path.constData(), &status) != 0) {
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        return std::unexpected(QStringLiteral("%1 is not a folder of this user's").arg(folder));
    }
    // Mode 0750 leaves 050 under the mask and is tightened to 0700. This comes after the owner
    // check, so only the user's own folder is changed.
    if ((status.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return folder;
}

std::expected<QString, QString> SingleInstance::socketPath(const QString& dataFolder) {
    const auto folder = socketFolder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // The folder's path as the file system names it, so that two spellings of one folder meet.
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    // A folder that does not exist yet has no canonical path, and its cleaned spelling is hashed
    // instead. Different spellings then give different sockets.
    const QByteArray key = (canonical.isEmpty() ? QDir::cleanPath(dataFolder) : canonical).toUtf8();
    // 24 hex digits keep the name short, as Linux limits a socket path to 108 bytes: in
    // "/run/user/1000/kestrune/" the whole path takes 57.
    const QByteArray hash =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QDir(*folder).filePath(QStringLiteral("instance-") + QString::fromLatin1(hash));
}

// Blocks the calling thread. One deadline covers all the steps: with 1000 ms, a connection that
// took 300 leaves 700 for the rest.
bool SingleInstance::askToShow(const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    QByteArray answer;
    // The answer may arrive in pieces, so reading goes on to a newline or the deadline. The
    // comparison below is exact, so a partial answer counts as none.
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.readAll();
    }
    return answer == shownAnswer;
}

SingleInstance::SingleInstance(std::function<void()> show, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
    , m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() = default;

// Call this only while holding the instance lock, since it removes whatever socket is at the path,
// even one in use.
std::expected<void, QString> SingleInstance::listen(const QString& path) {
    // The lock is ours, so a socket there was left by an instance that died.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        return std::unexpected(m_server->errorString());
    }
    return {};
}

void SingleInstance::bringToFront(QWidget& window) {
#if QT_CONFIG(xcb)
    // The interface is null when Qt runs on another platform, such as Wayland, and the call then
    // does nothing. Focus can be set only on a window that is shown.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window.isVisible()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const QByteArray name = QByteArrayLiteral("_NET_ACTIVE_WINDOW");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (atom && screen) {
        // Source 2: a pager or taskbar, which window managers obey at once.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = atom->atom;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    // The reply belongs to the caller and may be null after an error, which `free` accepts.
    std::free(atom);
    // Without a window manager nobody acts on the message: the focus is set directly.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    // Requests wait in a buffer, so without the flush they could stay there unsent.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

void SingleInstance::answer() {
    // Several connections may be pending by the time the signal is handled, so the queue is
    // emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short request; anything longer or different is not ours.
            if (!socket->canReadLine()) {
                // An unfinished line of up to 64 bytes is left to grow, and a longer one drops the
                // connection.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
                return;
            }
            // `readLine` keeps the newline, so it is part of the comparison. The answer is written
            // after `m_show` returns, and a different request is closed without one, which makes
            // `askToShow` return false.
            if (socket->readLine(64) == showRequest) {
                if (m_show) {
                    m_show();
                }
                socket->write(shownAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace kestrune
