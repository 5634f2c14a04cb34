#pragma once

#include "MorseApp/Updates/UpdatesModel.h"
#include "MorseCore/Subscription.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrune {

class FormSection;
class SwitchButton;

// The "Updates" section of the General settings: the automatic switch, the status with a spinner
// while checking, "Check Now" or "Install and Relaunch", and the footer. It takes a plain row
// model and updates in place. Main thread only.
class UpdatesSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 8;  // points between the status row's children
    static constexpr int minimumGap = 12; // points before the spinner and the button
    static constexpr int spinnerWidth = 40;

    static QString footer();

    UpdatesSection(int width, QWidget* parent = nullptr);

    void setModel(const UpdatesRowModel& model);
    const UpdatesRowModel& model() const { return m_model; }

    std::function<void(bool)> onAutomatic;
    std::function<void()> onCheckNow;
    std::function<void()> onInstall;

    FormSection* section() const { return m_section; }
    SwitchButton* automatic() const { return m_automatic; }
    QLabel* status() const { return m_status; }
    QProgressBar* spinner() const { return m_spinner; }
    QPushButton* checkNow() const { return m_checkNow; }
    QPushButton* install() const { return m_install; }

private:
    UpdatesRowModel m_model;
    FormSection* m_section = nullptr;
    SwitchButton* m_automatic = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_checkNow = nullptr;
    QPushButton* m_install = nullptr;
};

// The section bound to the updates model: it redraws on each row the model publishes.
class LiveUpdatesSection final : public QWidget {
    Q_OBJECT

public:
    LiveUpdatesSection(UpdatesModel& model, int width, QWidget* parent = nullptr);
    UpdatesSection* view() const { return m_view; }

private:
    UpdatesSection* m_view;
    Subscription m_rowSubscription;
};

} // namespace kestrune
