#pragma once

#include <QObject>

namespace kestrune {

// Hears logind's PrepareForSleep on the system bus and signals `woke` when the machine resumes.
// Without a system bus or logind it stays silent. Main thread.
class LogindWake final : public QObject {
    Q_OBJECT

public:
    explicit LogindWake(QObject* parent = nullptr);
    // Whether the bus accepted the subscription.
    bool listening() const { return m_listening; }

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};

} // namespace kestrune
