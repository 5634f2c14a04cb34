#pragma once

#include "MorseApp/Instrument/ThreadKeying.h"

#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>

class QWidget;

namespace kestrune {

// A thread that reads one window's key events by itself and keys the instrument with them
// (Linux: XInputKeyThread). Made and destroyed on the main thread.
class KeyThread {
public:
    virtual ~KeyThread() = default;
    // Reading keys now. Any thread.
    virtual bool running() const = 0;
    // The thread's id, for its priority.
    virtual pid_t threadId() const = 0;
    // Why it does not run; empty while it runs.
    virtual QString failure() const = 0;
};

// Makes the key thread of `window`, keying with `keying`; `ended` is called on the main thread
// when the thread ends by itself. Null where the platform has no such thread.
using KeyThreadFactory = std::function<std::unique_ptr<KeyThread>(
    QWidget* window, ThreadKeying keying, std::function<void(const QString& why)> ended)>;

} // namespace kestrune
