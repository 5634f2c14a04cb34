#pragma once

#include "MorseApp/Onboarding/OnboardingModel.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Clock.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kestrune {

class BleedingTape;
class FirstLetters;
class Keycap;
class MakeItYoursSheet;
class QuietButton;
class WelcomeDots;

// The first-run welcome under the machine: each step's words and pictures, and under them a bar
// with the progress dots and the step's buttons. It shows the model it is given and calls the
// actions it is given; its only state of its own is the brief "Copied" and "Saved" titles.
// Every step's view is built once and updated in place. Main thread only.
class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onContinue;
        std::function<void()> onSkip;
        std::function<void()> onStartOver;
        std::function<void()> onCopyText;
        std::function<void()> onSave; // none hides Save
        std::function<void()> onDone;
        std::function<void(const QString& id)> onFinish;
        std::function<void(bool paddles)> onPaddles;
        std::function<void(double hz)> onPitch;
        std::function<void()> onRecordKey;
        // Opens the share menu from the given view; none leaves "Share Tape Image" disabled.
        std::function<void(QWidget* anchor)> onShareImage;
    };

    // How long "Copied" and "Saved" stand in for their titles, s.
    static constexpr double confirmation = 1.4;
    static constexpr int dotCount = 4;
    static constexpr int keysHintGap = 12; // points between the dots and the paddles' hint

    // Without a scheduler the titles return on timers of this view.
    OnboardingView(const OnboardingModel& model, const AppSettings& settings, bool recording,
                   Actions actions, Scheduler schedule = {}, QWidget* parent = nullptr);
    ~OnboardingView() override;

    void setModel(const OnboardingModel& model);
    void setSettings(const AppSettings& settings);
    void setRecording(bool recording);
    void setShareBusy(bool busy);

    const OnboardingModel& model() const { return m_model; }
    // The parts, for tests.
    QLabel* letterTitle() const { return m_letterTitle; }
    QLabel* letterHint() const { return m_letterHint; }
    QLabel* sosLine() const { return m_sosLine; }
    const WelcomeDots& dots() const { return *m_dots; }
    Keycap* keycap() const { return m_keycap; }
    QWidget* keyRow() const { return m_keyRow; }
    FirstLetters* firstLetters() const { return m_firstLetters; }
    BleedingTape* messageTape() const { return m_messageTape; }
    MakeItYoursSheet* sheet() const { return m_sheet; }
    // In the bar beside the sheet: where to change the paddles' keys, while paddles are chosen.
    QLabel* keysHint() const { return m_keysHint; }
    // The visible buttons of the bar, in order.
    std::vector<QPushButton*> buttons() const;
    QPushButton* prominent() const;

    // The words of each step.
    static QString firstLetterTitle(QChar letter, bool retry);
    static QString firstLetterHint(QChar letter);
    static QString sosText(const std::optional<QString>& again);

private:
    void showStep(const OnboardingModel& model);
    void showKeysHint();
    void confirm(QuietButton* button, bool& flag, const QString& done, const QString& title);

    OnboardingModel m_model;
    Actions m_actions;
    Scheduler m_schedule;
    bool m_copied = false;
    bool m_saved = false;
    bool m_shareBusy = false;

    QStackedLayout* m_steps;
    WelcomeDots* m_dots;
    // reveal
    Keycap* m_keycap;
    QWidget* m_keyRow;
    // first letters
    FirstLetters* m_firstLetters;
    QLabel* m_letterTitle;
    QLabel* m_letterHint;
    // SOS
    QLabel* m_sosLine;
    BleedingTape* m_messageTape;
    // make it yours
    MakeItYoursSheet* m_sheet;
    QLabel* m_keysHint;
    // bar
    QuietButton* m_skip;
    QuietButton* m_startOver;
    QuietButton* m_copy;
    QuietButton* m_save;
    QuietButton* m_share;
    QPushButton* m_continue;
    QPushButton* m_done;
    // Keeps the scheduled title resets from reaching a view that is gone.
    std::shared_ptr<OnboardingView*> m_self;
};

} // namespace kestrune
