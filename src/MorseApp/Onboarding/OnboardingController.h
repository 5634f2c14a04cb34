#pragma once

#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Onboarding/OnboardingModel.h"
#include "MorseCore/Calibration.h"
#include "MorseCore/Clock.h"
#include "MorseCore/IambicMode.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/Published.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/Subscription.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QClipboard;

namespace kestrune {

class AppNavigator;
class LibraryStore;
class OnboardingInstrument;
class ProgressStore;
class SettingsStore;
struct InstrumentSettings;

// The first-run welcome: reveals the key, has the learner key E and T and then SOS along with a
// faint guide (the ghost) printed ahead on the machine's tape, calibrates the hand on the first
// S, offers the keyed SOS to copy, save or share, and ends with the make-it-yours sheet. Every
// road out sets the learning record's `onboardingDone`. It starts whenever the navigator moves to
// the onboarding place and ends on any move away. Each step changes at once on the event that
// causes it; nothing waits on a timer. Main thread only.
class OnboardingController {
public:
    using Now = std::function<QDateTime()>;

    static constexpr std::array<QChar, 3> letters{u'S', u'O', u'S'};
    static constexpr std::array<QChar, 2> firstLetters{u'E', u'T'};
    // The first S of SOS is drawn at this unit: it is the calibration run.
    static constexpr double calibrationUnit = 0.15;
    // Seconds of silence the decoder may wait for the expected letter.
    static constexpr double patience = 1.2;
    // Clear paper fed before a ghost, beyond its own length, cm.
    static constexpr double ghostLead = 1.25 + 0.8;
    // The least press that leaves the reveal step, s.
    static constexpr double revealPress = 0.008;

    struct Parts {
        OnboardingInstrument& instrument;
        ProgressStore& progress;
        SettingsStore& settings;
        AppNavigator& navigator;
        KeyRecorder& recorder;
        LibraryStore* library = nullptr; // none hides saving
        Clock clock;                     // the uptime clock; the flow itself never reads it
        Scheduler schedule;              // the flow schedules nothing
        Now now;                         // the wall clock, for the saved item's dates
        QClipboard* clipboard = nullptr; // the application's clipboard when none
    };

    explicit OnboardingController(Parts parts);
    OnboardingController(const OnboardingController&) = delete;
    OnboardingController& operator=(const OnboardingController&) = delete;
    ~OnboardingController();

    const Published<OnboardingModel>& model() const { return m_model; }
    bool active() const { return m_active; }
    LibraryStore* library() const { return m_library; }
    KeyRecorder& recorder() const { return m_recorder; }
    std::optional<QUuid> savedID() const { return m_savedID; }

    void begin();
    void end();
    // At the finale: moves to the sheet.
    void showMakeItYours();
    // Skip and Done: ends the flow and goes home.
    void close();
    // During SOS: starts SOS again.
    void startOver();
    void copyText();
    // At the finale with a Library: saves the SOS, the same item again until SOS starts over.
    std::optional<QUuid> save();
    // The keyed SOS, with its long silences shortened, or a machine SOS at the settings' timing
    // when the keying did not read as SOS.
    struct FinaleTape {
        SessionTape tape;
        std::optional<MorseTiming> timing;
    };
    FinaleTape finaleTape() const;
    // What the finale offers to sharing: name, text and tape. None outside the finale.
    struct ShareSubject {
        QString name;
        QString text;
        SessionTape tape;
    };
    std::optional<ShareSubject> shareSubject() const;

    void setFinish(const QString& id);
    void setPaddles(bool on);
    void setPitch(double hz);
    void recordKey();

    // While the flow runs the instrument keys with the straight key whatever the settings say:
    // the settings the shell should apply in place of `chosen`.
    InstrumentSettings keyed(const InstrumentSettings& chosen) const;

    // Held to 0.03...0.4 s; none when not finite.
    static std::optional<double> storedHandUnit(double unit);

private:
    void startLetters();
    void askFirst(int index, bool retry);
    void show(const MorseCode& code, const QString& label, double unit);
    void expect(const MorseCode& code);
    void startSOS();
    void showGhost(int index);
    void letter(const TimedLetter& letter);
    void handKey(const HandKey& key);
    void storeHandUnit(double unit);
    double ghostUnitNow() const;
    void publish(OnboardingModel model);

    struct Ghost {
        MorseCode code;
        QString label;
        double unit = 0;
    };

    OnboardingInstrument& m_instrument;
    ProgressStore& m_progress;
    SettingsStore& m_settings;
    AppNavigator& m_navigator;
    KeyRecorder& m_recorder;
    LibraryStore* m_library;
    Clock m_clock;
    Scheduler m_schedule;
    Now m_now;
    QClipboard* m_clipboard;

    Published<OnboardingModel> m_model;
    std::optional<QUuid> m_savedID;
    bool m_active = false;
    int m_taken = 0;
    std::vector<Calibration::Run> m_sosLetters;
    std::optional<Ghost> m_ghost;
    double m_lettersStarted = std::numeric_limits<double>::infinity();
    IambicMode m_iambic = IambicMode::a;
    ListenerToken m_listening;
    Subscription m_place;
    // The controller's actions hold it through this: once it is gone they do nothing.
    std::shared_ptr<OnboardingController*> m_self;
};

} // namespace kestrune
