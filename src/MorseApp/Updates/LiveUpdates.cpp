/*
 * Takes an update from the first check to a relaunch. `make` refuses copies that cannot update,
 * and the constructor then chains transport, checker, controller, model and wiring, each built on
 * one made before it. `start` sets the schedule going. A package that passes `verify` travels as
 * bytes to `installPackage`, which unpacks it on another thread and comes back to the main thread
 * either to relaunch or to report the failure to the controller.
 */
#include "MorseApp/Updates/LiveUpdates.h"

#include "MorseApp/Updates/Linux/LogindWake.h"
#include "MorseCore/OffMainThread.h"
#include "MorseApp/Updates/UpdateChecker.h"
#include "MorseApp/Updates/UpdateTransport.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kestrune {

namespace {

constexpr qint64 hourMs = 3'600'000;

} // namespace

std::optional<std::int64_t> UpdateBuild::currentBuild(const QString& text) {
    // Tested by character first because toLongLong would also take a sign or surrounding spaces.
    // Empty text is caught apart, since all_of is true for it.
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong build = text.toLongLong(&ok);
    // `ok` turns false on overflow, so a string of thirty digits gives none, as does "0"; "007"
    // gives 7.
    if (!ok || build < 1) {
        return std::nullopt;
    }
    return build;
}

QString UpdateBuild::buildNumber() {
    return QStringLiteral(KESTRUNE_BUILD_NUMBER);
}

QString UpdateBuild::publicKeyBase64() {
    return QStringLiteral(KESTRUNE_UPDATE_PUBLIC_KEY);
}

void scheduleAt(QObject* context, std::function<QDateTime()> now, const QDateTime& due,
                std::function<void()> action) {
    const qint64 left = now().msecsTo(due);
    // Even a date already passed goes through the event loop, so the action never runs inside the
    // caller.
    if (left <= 0) {
        QTimer::singleShot(0, context, std::move(action));
        return;
    }
    // Each timer waits an hour at most and then measures again. With 2.5 hours left the waits are
    // 1 hour, 1 hour and half an hour; a timer that fires early just arms another for the rest.
    QTimer::singleShot(std::min(left, hourMs), Qt::VeryCoarseTimer, context,
                       [context, now, due, action] { scheduleAt(context, now, due, action); });
}

std::unique_ptr<LiveUpdates> LiveUpdates::make(Setup setup, QObject* parent) {
    if (setup.build < 1) {
        return nullptr;
    }
    const auto layout = InstallLayout::find(setup.executablePath);
    if (!layout) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<LiveUpdates>(new LiveUpdates(std::move(setup), *layout, parent));
}

LiveUpdates::LiveUpdates(Setup setup, InstallLayout layout, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_layout(std::move(layout)) {
    const auto key = AppcastSignature::publicKey(m_setup.publicKeyBase64);
    m_transport = std::make_unique<NetworkUpdateTransport>(m_setup.extraRoots);
    m_checker = std::make_unique<UpdateChecker>(
        UpdateChecker::Setup{m_setup.feedURL, m_setup.build, SystemVersion::running(),
                             m_setup.updateHost,
                             UpdateChecker::liveStagingDirectory(m_setup.dataFolder), key},
        *m_transport);
    const auto now = [] { return QDateTime::currentDateTimeUtc(); };
    // Becomes null when the updater is destroyed, so a package handed over later is ignored.
    const QPointer<LiveUpdates> self(this);
    m_controller = std::make_unique<UpdateController>(UpdateController::Services{
        .check = [checker = m_checker.get()](auto done) { checker->check(std::move(done)); },
        .defaults = m_setup.defaults,
        .now = now,
        .schedule =
            [this, now](const QDateTime& due, std::function<void()> action) {
                scheduleAt(this, now, due, std::move(action));
            },
        .open =
            [self](const VerifiedPackage& package) {
                if (self) {
                    self->installPackage(package);
                }
            },
        // The private copy that verified is what gets installed; the file is not read again.
        .verify = [key](const QString& path, const AppcastItem& item) -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return std::nullopt;
            }
            QByteArray bytes = file.readAll();
            if (!AppcastSignature::verify(bytes, item, key)) {
                return std::nullopt;
            }
            return bytes;
        },
    });
    m_model = std::make_unique<UpdatesModel>(*m_controller);
    m_wiring = std::make_unique<UpdatesWiring>(*m_model, m_setup.share,
                                               UpdatesWiring::Actions{
                                                   .prepare = m_setup.prepare,
                                                   .installOpener =
                                                       [self](const VerifiedPackage& package) {
                                                           if (self) {
                                                               self->installPackage(package);
                                                           }
                                                       },
                                                   .schedule = liveScheduler(this),
                                               });
}

// Defined here, where the transport and checker are complete types, as unique_ptr needs to delete
// them. Members go in reverse order, so users go before what they refer to.
LiveUpdates::~LiveUpdates() = default;

void LiveUpdates::start() {
    // A second `start` must not connect a second watcher, or one wake would be reported twice.
    if (!m_wake) {
        m_wake = new LogindWake(this);
        connect(m_wake, &LogindWake::woke, m_wiring.get(), &UpdatesWiring::woke);
    }
    m_controller->start();
}

void LiveUpdates::installPackage(const VerifiedPackage& package) {
    // The worker gets copies and never touches `this`, since it may still be unpacking when the
    // updater is destroyed. In that case the install still finishes, but nothing is relaunched.
    const InstallLayout layout = m_layout;
    const std::int64_t running = m_setup.build;
    using Installed = std::expected<QString, InstallError>;
    offMainThread(
        this,
        [layout, package, running] {
            return PackageInstaller::install(layout, {package.version, package.build}, running,
                                             package.bytes);
        },
        [this, staged = package.path](Installed installed) {
            if (!installed) {
                // A package that is not what its item announced is not kept for the next offer.
                if (installed.error() == InstallError::notAnnounced) {
                    QFile::remove(staged);
                }
                m_controller->installFailed(PackageInstaller::describe(installed.error()));
                return;
            }
            if (m_setup.relaunch) {
                m_setup.relaunch(PackageInstaller::currentExecutable(m_layout));
            }
        });
}

} // namespace kestrune
