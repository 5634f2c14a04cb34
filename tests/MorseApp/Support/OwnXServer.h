#pragma once

#include "Support/ChildProcess.h"

#include <QByteArray>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

namespace kestrune::test {

// An X server of the test's own, so that its focus and keys are no other test's.
class OwnXServer {
public:
    OwnXServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            !m_server.start(
                "Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"})) {
            return;
        }
        // Xvfb writes the display's number once it takes clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!number.ends_with('\n') && m_server.writing() &&
               std::chrono::steady_clock::now() < deadline) {
            number += m_server.read(1.0);
        }
        if (number.ends_with('\n')) {
            m_display = ":" + QByteArray::fromStdString(number).trimmed();
        }
    }
    ~OwnXServer() { stop(); }

    const QByteArray& display() const { return m_display; }
    // The server's events carry the times the user's keys are read by: see ChildProcess.
    void runAhead() const { m_server.runAhead(); }
    // Ends the server: every client's connection closes.
    void stop() {
        m_server.kill(SIGTERM);
        m_server.finish(10);
    }

    // The keys the server has down now; empty when none is (or there is no server).
    std::string heldKeys() const {
        std::string held;
        xcb_connection_t* x = xcb_connect(m_display.constData(), nullptr);
        if (!xcb_connection_has_error(x)) {
            xcb_query_keymap_reply_t* keymap =
                xcb_query_keymap_reply(x, xcb_query_keymap(x), nullptr);
            for (int key = 0; keymap && key < 256; ++key) {
                if ((keymap->keys[key / 8] & (1u << (key % 8))) != 0) {
                    held += std::to_string(key) + ' ';
                }
            }
            std::free(keymap);
        }
        xcb_disconnect(x);
        return held;
    }

private:
    ChildProcess m_server;
    QByteArray m_display;
};

} // namespace kestrune::test
