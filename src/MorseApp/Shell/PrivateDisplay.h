#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace kestrune {

// An X server of the process's own (Xvfb), for headless runs whose page needs GL: Qt's offscreen
// platform gives the web engine no GL context. The server ends with the object.
class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // Starts the server and answers its display name (":N"), or none when Xvfb is missing or did
    // not come up within `seconds`.
    std::optional<QString> start(double seconds = 10);

private:
    void stop();

    pid_t m_pid = -1;
};

} // namespace kestrune
