#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace kestrune {

// Whether other windows cover the whole of a top-level window, as the X server tells it
// (VisibilityNotify, which Qt neither asks for nor passes on). Under a compositing manager the
// server composes no window itself and reports every one uncovered, so there it never says
// covered. On another platform than xcb it never says covered either. Main thread only.
class X11WindowCover final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11WindowCover(QObject* parent = nullptr);
    ~X11WindowCover() override;

    // Follows this X window from now on (0: none), uncovered until the server says otherwise.
    void watch(std::uintptr_t window);
    bool covered() const { return m_covered; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void coveredChanged();

private:
    void setCovered(bool covered);

    void* m_connection = nullptr;
    std::uint32_t m_window = 0;
    bool m_covered = false;
};

} // namespace kestrune
