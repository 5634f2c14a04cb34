#pragma once

#include "MorseApp/Updates/AppcastFeed.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kestrune {

class UpdateTransport;

// The system version a feed item's minimum is compared with: on Linux, the C library's version,
// which is what decides whether a built program runs.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    static SystemVersion running();
};

struct UpdateResult {
    struct Ready {
        AppcastItem item;
        QString package; // the staged file, verified
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Failed {
        QString sentence;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct UpToDate {
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    std::variant<Ready, Failed, UpToDate> value;
    friend bool operator==(const UpdateResult&, const UpdateResult&) = default;
};

// One whole update check: the feed, the newest eligible item, the trust rule, a staged package
// reused or downloaded, verified and staged. Every failure is a sentence for the user. Main
// thread; reading, verifying and writing the package run on a worker thread.
class UpdateChecker final : public QObject {
    Q_OBJECT

public:
    // A feed is a few kilobytes; a package a few tens of megabytes.
    static constexpr qint64 feedCeiling = 1 << 20;
    static constexpr qint64 packageCeiling = qint64{1} << 30;

    static QString couldNotCheck();
    static QString notTrusted();
    static QString didNotVerify();
    // "Kestrune-<version>.tar.xz": the version admits ASCII letters, digits and "." only.
    static QString stagedName(const QString& shortVersion);
    // The data folder's "Updates".
    static QString liveStagingDirectory(const QString& dataFolder);

    struct Setup {
        QUrl feedURL;
        std::int64_t currentBuild = 0;
        SystemVersion systemVersion;
        // The only authority a package is downloaded from, as exact text (host, or host:port).
        QString allowedHost;
        QString stagingDirectory;
        std::optional<PublicKey> publicKey;
    };

    UpdateChecker(Setup setup, UpdateTransport& transport, QObject* parent = nullptr);

    void check(std::function<void(UpdateResult)> done);

    static bool runs(const std::optional<QString>& minimum, SystemVersion system);
    // Whether a feed's address names the allowed authority over HTTPS, judged on its text.
    static bool trusted(const QString& url, const QString& allowedHost);

    const Setup& setup() const { return m_setup; }

private:
    void chosen(const AppcastItem& item, std::function<void(UpdateResult)> done);
    void downloaded(const AppcastItem& item, const QByteArray& bytes,
                    std::function<void(UpdateResult)> done);

    Setup m_setup;
    UpdateTransport& m_transport;
};

// Deletes every staged package in the folder but `except` (a path, or empty); leaves other names.
void removeStaged(const QString& folder, const QString& except);

// Creates the staging folder with mode 0700, or makes an existing one so; refuses a folder that is
// a symbolic link or someone else's.
bool makePrivateFolder(const QString& path);

} // namespace kestrune
