/*
 * Carries out the share actions on Linux by D-Bus calls to the desktop portal and the file
 * manager, and by filling the clipboard. The three D-Bus actions build a message and give it to
 * callOr, which sends it without blocking and runs a fallback if it fails. desktop() bundles the
 * actions into a ShareDesktop and asks the bus whether the email portal exists, so its answer to
 * that question can change after it has returned.
 */
#include "MorseApp/Share/Linux/DesktopPortal.h"

#include "MorseApp/Share/ShareLog.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune::DesktopPortal {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
// A call unanswered for this long ends as an error, which sets off the fallback in callOr.
constexpr int callTimeout = 2000; // milliseconds

// "x11:<window id>" for the portal's dialogs to sit over our window.
QString parentWindow(QWidget* window) {
    // The id is written in hexadecimal without a prefix: window 255 becomes "x11:ff". An empty
    // string tells the portal there is no parent.
    return window ? QStringLiteral("x11:%1").arg(window->winId(), 0, 16) : QString();
}

// A descriptor of the file opened for reading, for the portal; invalid when it cannot be opened.
QDBusUnixFileDescriptor readable(const QString& file) {
    // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QDBusUnixFileDescriptor descriptor(fd); // keeps a duplicate
    ::close(fd);
    return descriptor;
}

// Sends `call`; when it fails (no portal, no bus), runs `fallback`.
void callOr(const QDBusMessage& call, std::function<void()> fallback) {
    // The fallback runs at most once, either right here or later from the reply. As it can outlive
    // the caller, it must hold what it needs by value.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    // The watcher has no parent and frees itself once the reply is in, with deleteLater because it
    // is still emitting its own signal then.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeout));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             qCWarning(shareLog, "portal call failed: %s",
                                       qUtf8Printable(finished->error().message()));
                             fallback();
                         }
                         finished->deleteLater();
                     });
}

void openWith(const QString& file, QWidget* window) {
    const QUrl url = QUrl::fromLocalFile(file);
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.OpenURI"),
        QStringLiteral("OpenFile"));
    // The portal gets an open descriptor instead of a path, so it does not have to reach the file
    // by name. "ask" requests the choice of application even where a default exists.
    call << parentWindow(window) << QVariant::fromValue(readable(file))
         << QVariantMap{{QStringLiteral("ask"), true}};
    callOr(call, [url] { QDesktopServices::openUrl(url); });
}

void email(const QString& file, QWidget* window) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.Email"),
        QStringLiteral("ComposeEmail"));
    const QList<QDBusUnixFileDescriptor> attachments{readable(file)};
    call << parentWindow(window)
         << QVariantMap{{QStringLiteral("attachment_fds"), QVariant::fromValue(attachments)}};
    // There is no other way to compose the mail here, so the fallback is empty and a failed call
    // leaves only the log line.
    callOr(call, [] {});
}

void showInFolder(const QString& file) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // The fallback can only open the folder, without selecting the file: for /tmp/a/check.mp4 it
    // opens /tmp/a.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    callOr(call, [folder] { QDesktopServices::openUrl(folder); });
}

void copy(const QString& file) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    // File managers paste a copy of the file; GNOME's asks for its own list.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  "copy\n" + QUrl::fromLocalFile(file).toEncoded());
    // A PNG also goes in as image bytes, so programs that paste pictures and not files can use it.
    // If it cannot be read, the file entries above still stand.
    if (file.endsWith(QStringLiteral(".png"))) {
        QFile picture(file);
        if (picture.open(QIODevice::ReadOnly)) {
            data->setData(QStringLiteral("image/png"), picture.readAll());
        }
    }
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

ShareDesktop desktop() {
    // Whether the Email portal exists, asked once without waiting: until the answer comes the
    // item is left out.
    auto emailFound = std::make_shared<bool>(false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        // Reading the interface's version property serves as the test: a value means the portal is
        // there, while an error or a timeout leaves the flag false.
        call << QStringLiteral("org.freedesktop.portal.Email") << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeout));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [emailFound](QDBusPendingCallWatcher* finished) {
                             *emailFound = !finished->isError();
                             finished->deleteLater();
                         });
    }
    // offersEmail reads the shared flag at each call, so the item can appear once the reply has
    // come. The flag is held by a shared_ptr because the reply may arrive after this function has
    // returned.
    return {
        .copy = &copy,
        .openWith = &openWith,
        .email = &email,
        .offersEmail = [emailFound] { return *emailFound; },
        .showInFolder = &showInFolder,
    };
}

} // namespace kestrune::DesktopPortal
