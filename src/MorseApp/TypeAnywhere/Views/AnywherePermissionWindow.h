#pragma once

#include "MorseApp/TypeAnywhere/PermissionMonitor.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

class TryField;

// Shows how to allow Type Anywhere by hand, when an opener could open no settings.
void tellInstructions(const std::optional<QString>& instructions);

// The window that says what Type Anywhere needs on this desktop, follows whether the session
// lets it in, and offers a field of its own to try it in: while the window is the active one,
// keying with the Type Anywhere key types there instead of into another application. Main
// thread only.
class AnywherePermissionWindow final : public QWidget {
    Q_OBJECT

public:
    enum class Access { waiting, granted, tapFailed };
    struct Model {
        Access access = Access::waiting;
        QString keyName;
        QString tried;
        friend bool operator==(const Model&, const Model&) = default;
    };

    static constexpr int windowWidth = 460;

    static QString title() { return QStringLiteral("Allow Kestrune to type for you"); }
    static QString explanation();
    static QString statusText(Access access);

    // `unavailable` says why this session cannot have Type Anywhere at all.
    AnywherePermissionWindow(PermissionMonitor& monitor, SettingsOpener opener,
                             std::optional<QString> unavailable, QWidget* parent = nullptr);
    ~AnywherePermissionWindow() override;

    // The sink that types into the try field.
    std::shared_ptr<TypingSink> poster() const { return m_poster; }
    TryField& field() const { return *m_field; }

    // After the window closed; the owner then lets it go.
    std::function<void()> onClose;
    // The window became, or stopped being, the active window.
    std::function<void(bool isKey)> onKeyChange;

    // The name of the key that keys Morse, for the try line.
    QString keyName = QStringLiteral("Right Alt");
    void setTapFailed(bool failed);
    // Publishes the model when it changed.
    void update();
    const Model& model() const { return m_model; }
    // Shows the window, or raises it where it is.
    void present();

    QLabel* statusLabel() const { return m_status; }
    QLabel* tryLine() const { return m_tryLine; }
    QLabel* thenLine() const { return m_thenLine; }
    QPushButton* settingsButton() const { return m_openSettings; }
    QPushButton* inputMonitoringButton() const { return m_openInputMonitoring; }
    QPushButton* doneButton() const { return m_done; }
    QWidget* trySection() const { return m_trySection; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void display(const Model& model);

    PermissionMonitor& m_monitor;
    SettingsOpener m_opener;
    std::optional<QString> m_unavailable;
    bool m_granted = false;
    bool m_tapFailed = false;
    bool m_wasKey = false;
    Model m_model;
    TryField* m_field = nullptr;
    std::shared_ptr<TypingSink> m_poster;
    QLabel* m_statusMark = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_openSettings = nullptr;
    QWidget* m_inputMonitoringRow = nullptr;
    QPushButton* m_openInputMonitoring = nullptr;
    QWidget* m_trySection = nullptr;
    QLabel* m_tryLine = nullptr;
    QLabel* m_thenLine = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace kestrune
