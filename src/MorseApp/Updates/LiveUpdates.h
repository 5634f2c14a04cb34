#pragma once

#include "MorseApp/Updates/PackageInstaller.h"
#include "MorseApp/Updates/UpdatesModel.h"

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace kestrune {

class LogindWake;
class NetworkUpdateTransport;
class UpdateChecker;

// This build's own update settings.
struct UpdateBuild {
    // A decimal integer of 1 or more; none otherwise.
    static std::optional<std::int64_t> currentBuild(const QString& text);
    static QString buildNumber();
    static QString publicKeyBase64();
};

// Runs an action once on the main thread at a wall-clock date, or at once for a date passed.
// It re-reads the wall clock at least hourly, so a suspend or a clock change delays it by an hour
// at most. Dies with `context`.
void scheduleAt(QObject* context, std::function<QDateTime()> now, const QDateTime& due,
                std::function<void()> action);

// The updater of a copy installed as a self-contained folder: the checker over the network, the
// controller over the user's settings, the model for the row and the menu, and the wiring that
// installs, waits for a share and checks after a wake. Main thread.
class LiveUpdates final : public QObject {
    Q_OBJECT

public:
    struct Setup {
        QString dataFolder;
        QString executablePath;
        std::int64_t build = 0;
        QString publicKeyBase64;
        QString updateHost;
        QUrl feedURL;
        QSettings* defaults = nullptr; // outlives the updater
        ShareActivity* share = nullptr;
        // Stops Learn and writes the stores before a package is installed.
        std::function<void()> prepare;
        // Ends this run and starts the executable that `current` now names.
        std::function<void(const QString& executable)> relaunch;
        // Extra certificate authorities (a test's own); the system's are always trusted.
        QList<QSslCertificate> extraRoots;
    };

    // None when this copy cannot update itself: no valid build number, or not installed as a
    // self-contained folder (a build tree, a distribution's package).
    static std::unique_ptr<LiveUpdates> make(Setup setup, QObject* parent = nullptr);
    ~LiveUpdates() override;

    UpdatesModel& model() { return *m_model; }
    UpdatesWiring& wiring() { return *m_wiring; }
    UpdateController& controller() { return *m_controller; }
    const InstallLayout& layout() const { return m_layout; }

    // The first step of the schedule, and the wake watch.
    void start();

private:
    LiveUpdates(Setup setup, InstallLayout layout, QObject* parent);
    void installPackage(const VerifiedPackage& package);

    Setup m_setup;
    InstallLayout m_layout;
    std::unique_ptr<NetworkUpdateTransport> m_transport;
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<UpdateController> m_controller;
    std::unique_ptr<UpdatesModel> m_model;
    std::unique_ptr<UpdatesWiring> m_wiring;
    LogindWake* m_wake = nullptr;
};

} // namespace kestrune
