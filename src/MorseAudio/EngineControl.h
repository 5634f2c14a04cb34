#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace kestrune {

// Why the sound output could not start: a short message, e.g. "no graph".
struct EngineError {
    std::string message;

    friend bool operator==(const EngineError&, const EngineError&) = default;
};

// The start and stop of the sound output as the shell sees it. Main thread.
class EngineControl {
public:
    virtual ~EngineControl() = default;

    // Starts the output, waiting until it runs; the error says why it could not.
    virtual std::expected<void, EngineError> start() = 0;
    // Stops the output, waiting until it stands.
    virtual void stop() = 0;
    // Starts the output without waiting, only if it is not running; failures are handled by the
    // engine itself.
    virtual void startIfStopped() = 0;
};

// An output that is not there: starts succeed, and the calls are counted so that an owner's
// behaviour can be seen. failStartsWith() makes later starts fail with that error.
class InertEngine final : public EngineControl {
public:
    std::expected<void, EngineError> start() override {
        ++m_starts;
        if (m_failure) {
            return std::unexpected(*m_failure);
        }
        m_running = true;
        return {};
    }
    void stop() override {
        ++m_stops;
        m_running = false;
    }
    void startIfStopped() override {
        ++m_startsIfStopped;
        if (!m_failure) {
            m_running = true;
        }
    }

    void failStartsWith(std::optional<EngineError> failure) { m_failure = std::move(failure); }

    bool running() const { return m_running; }
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    int startsIfStopped() const { return m_startsIfStopped; }

private:
    std::optional<EngineError> m_failure;
    bool m_running = false;
    int m_starts = 0;
    int m_stops = 0;
    int m_startsIfStopped = 0;
};

} // namespace kestrune
