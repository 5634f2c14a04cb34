#pragma once

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace kestrune {

// The desktop's tray, as the status menu uses it. Main thread.
class StatusBarHosting {
public:
    virtual ~StatusBarHosting() = default;
    // Shows the item with this menu and picture (made once, then shown again), and answers it.
    virtual QObject* addItem(QMenu* menu, const QIcon& image) = 0;
    virtual void hide(QObject* item) = 0;
    // Whether the desktop shows tray items at all.
    virtual bool available() const = 0;
};

// The tray item of the desktop (a StatusNotifierItem, or the older embedded tray). A click
// opens the same menu as the context click. Main thread only.
class SystemTray final : public StatusBarHosting {
public:
    SystemTray();
    ~SystemTray() override;

    QObject* addItem(QMenu* menu, const QIcon& image) override;
    void hide(QObject* item) override;
    bool available() const override;

    QSystemTrayIcon* item() const { return m_item; }

private:
    QSystemTrayIcon* m_item = nullptr;
};

} // namespace kestrune
