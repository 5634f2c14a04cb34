/*
 * Swaps Qt's process-wide message handler for its own between construction and destruction, and
 * keeps the matching messages as strings for a test to read or wait for. The handler is a static
 * function, so it finds the live capture through one shared pointer: two captures must not
 * overlap. Messages of other categories are dropped while it lives, not passed on to the previous
 * handler.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::test {

// Collects the messages of one logging category, from any thread, while it lives.
class LogCapture {
public:
    explicit LogCapture(std::string category)
        : m_category(std::move(category)) {
        // Set before the handler goes in, so that a message logged right after finds the capture.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "<level> <message>", level one of debug, info, warning, critical.
    std::vector<std::string> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

    // Waits until a message starting with `prefix` has come, at most `seconds`.
    bool waitFor(const std::string& prefix, double seconds) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The clock is tested before the list is read: with `seconds` at zero this returns false
        // whatever has come.
        while (std::chrono::steady_clock::now() < deadline) {
            // messages() copies under the lock, so logging threads are not held up while the copy
            // is searched.
            for (const auto& message : messages()) {
                if (message.starts_with(prefix)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LogCapture* capture = s_current;
        if (!capture || !context.category || capture->m_category != context.category) {
            return;
        }
        const char* level = type == QtDebugMsg      ? "debug"
                            : type == QtInfoMsg     ? "info"
                            : type == QtWarningMsg  ? "warning"
                            : type == QtCriticalMsg ? "critical"
                                                    : "fatal";
        std::lock_guard lock(capture->m_mutex);
        capture->m_messages.push_back(std::string(level) + " " + text.toStdString());
    }

    static inline std::atomic<LogCapture*> s_current = nullptr;
    std::string m_category;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

} // namespace kestrune::test
