#pragma once

#include "MorseApp/Updates/AppcastFeed.h"
#include "MorseApp/Updates/UpdateChecker.h"
#include "MorseCore/Published.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace kestrune {

// A staged package re-verified just before use: the bytes are the private copy that verified,
// so nothing can change between the check and the install.
struct VerifiedPackage {
    QString path;
    QString version;
    QByteArray bytes;
    std::int64_t build = 0; // the build number the feed's item announced
};

// The main-thread coordinator of updates: the daily schedule, "Check Now", the package a check
// staged and its re-verification before it is installed. Every service is injected.
class UpdateController final : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { idle, checking, ready, waitingForVideo, failed, upToDate };
        Kind kind = Kind::idle;
        QString version;  // ready, waitingForVideo
        QString package;  // ready, waitingForVideo
        QString sentence; // failed
        QString statusText() const;
        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr qint64 interval = 86400;      // s between automatic checks
    static constexpr qint64 retryAfterFail = 3600; // s
    static constexpr auto automaticKey = "updatesAutomatic";
    static constexpr auto checkedAtKey = "updatesCheckedAt";

    static QString changedAfterCheck();

    using CheckAction = std::function<void(std::function<void(UpdateResult)>)>;
    using ScheduleAction = std::function<void(const QDateTime&, std::function<void()>)>;
    using VerifyAction =
        std::function<std::optional<QByteArray>(const QString& package, const AppcastItem&)>;

    struct Services {
        CheckAction check;
        QSettings* defaults = nullptr; // outlives the controller
        std::function<QDateTime()> now;
        ScheduleAction schedule;
        std::function<void(const VerifiedPackage&)> open;
        VerifyAction verify;
    };

    explicit UpdateController(Services services, QObject* parent = nullptr);
    ~UpdateController() override;

    const State& state() const { return m_state.value(); }
    // Every state set, also one equal to the last.
    const Published<State>& model() const { return m_state; }

    bool automaticChecks() const;
    void setAutomaticChecks(bool on);

    // The daily step: records the first start, checks when a day has passed, else arms the next
    // run. `done` runs when any check it started has ended.
    void start(std::function<void()> done = {});
    // A check now, unless one runs (then `done` waits for it) or an install waits for a share.
    void checkNow(std::function<void()> done = {});

    bool canInstall() const;
    bool installWaitsForVideo() const { return state().kind == State::Kind::waitingForVideo; }
    void waitForVideo();
    std::optional<VerifiedPackage> verifiedPackage();
    bool install();
    // Installing the verified package failed: the sentence shows and the offer is withdrawn (the
    // next check offers the staged package again).
    void installFailed(const QString& sentence);

    // The due date of the pending scheduled run, if any.
    std::optional<QDateTime> armedFor() const { return m_armedAt; }
    bool running() const { return m_running; }

private:
    std::optional<QDateTime> checkedAt() const;
    void arm(const QDateTime& from);
    void finish(const UpdateResult& result);
    void setState(State state);

    Services m_services;
    Published<State> m_state{State{}};
    std::optional<QDateTime> m_armedAt;
    std::uint64_t m_armGeneration = 0;
    bool m_running = false;
    std::vector<std::function<void()>> m_waiting;
    std::optional<AppcastItem> m_readyItem;
    std::optional<State> m_previous;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kestrune
