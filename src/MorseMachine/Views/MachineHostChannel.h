#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineScript>

#include <functional>

namespace kestrune {

// The page-to-host side of a machine page: a script run at document creation that gives the
// page its one call, window.machineHost.post(object), over a web channel whose object is
// registered as "machine". Messages wait in order until the channel is up, so an early "ready"
// is never lost; each is copied through JSON so the host sees plain data.
namespace MachineHostChannel {

// The web channel library and the shim, in the page's main world.
QWebEngineScript script();

// A document-creation script of the main world, not run in sub-frames.
QWebEngineScript documentScript(const QString& name, const QString& source);

} // namespace MachineHostChannel

// The object registered as "machine": hands each message body to `deliver` while `owner` lives;
// afterwards messages are dropped. Main thread.
class MachineMessageProxy final : public QObject {
    Q_OBJECT

public:
    MachineMessageProxy(QObject* owner, std::function<void(const QVariant&)> deliver)
        : QObject(owner)
        , m_owner(owner)
        , m_deliver(std::move(deliver)) {}

    Q_INVOKABLE void post(const QVariant& body) {
        if (m_owner && m_deliver) {
            m_deliver(body);
        }
    }

private:
    QPointer<QObject> m_owner;
    std::function<void(const QVariant&)> m_deliver;
};

} // namespace kestrune
