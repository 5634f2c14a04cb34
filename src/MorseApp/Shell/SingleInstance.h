#pragma once

#include <QObject>
#include <QString>

#include <expected>
#include <functional>

class QLocalServer;
class QWidget;

namespace kestrune {

// One running instance per user and data folder: the instance that holds the data folder's
// lock listens on a local socket in the user's runtime folder, and a second launch asks it over
// that socket to bring its main window to the front instead of starting again. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // What a second launch sends, and the running instance's answer once it has shown its window.
    static constexpr const char* showRequest = "show\n";
    static constexpr const char* shownAnswer = "shown\n";

    // The socket's folder: "kestrune" in $XDG_RUNTIME_DIR, else "kestrune-<uid>" in the
    // temporary folder; made with mode 0700, and refused when another user owns it or others
    // may enter it.
    static std::expected<QString, QString> socketFolder();
    // The socket for a data folder, in the socket folder: one per user and data folder.
    static std::expected<QString, QString> socketPath(const QString& dataFolder);

    // Asks the instance listening at `path` to show its main window; true once it answered
    // within `timeoutMs`.
    static bool askToShow(const QString& path, int timeoutMs);

    // `show` runs on the main thread for each request.
    explicit SingleInstance(std::function<void()> show, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens at `path`, replacing a socket a dead instance left (the caller holds the lock).
    std::expected<void, QString> listen(const QString& path);

    // Brings a shown window to the front for a request from another process. Qt's own
    // activation carries the time of the last event this process saw, which the X server and
    // window managers take for a request older than the other program's focus and ignore; the
    // user asked for the window by launching again, so the request is made as a pager's, now.
    static void bringToFront(QWidget& window);

private:
    void answer();

    std::function<void()> m_show;
    QLocalServer* m_server;
};

} // namespace kestrune
