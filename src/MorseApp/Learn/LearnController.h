#pragma once

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Learn/CourseModel.h"
#include "MorseApp/Learn/LearnInstrument.h"
#include "MorseApp/Learn/LearnText.h"
#include "MorseApp/Learn/LessonActions.h"
#include "MorseApp/Learn/LessonModel.h"
#include "MorseApp/Learn/PracticeModel.h"
#include "MorseApp/Learn/PracticeRunner.h"
#include "MorseApp/Learn/ProgressModel.h"
#include "MorseCore/AnyGenerator.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Course.h"
#include "MorseCore/Day.h"
#include "MorseCore/GlyphDisplay.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/LearnVocabulary.h"
#include "MorseCore/LessonSession.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/Place.h"
#include "MorseCore/Published.h"
#include "MorseCore/SendGrader.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/Subscription.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace kestrune {

class ProgressStore;
class SettingsStore;

// The coordinator of the Learn tab: it runs chapter lessons and practice runs (daily review,
// drills, focus practice) on the instrument, grades what the learner keys or types, records the
// attempts through the progress store, and publishes one view model per screen. Each session it
// starts is seeded with one draw of its own generator, so a seeded controller given the same
// inputs plans the same lessons, reviews and drills. Main thread only: every operation, every
// subscription and every timer; timers, subscriptions and view actions hold it weakly.
class LearnController {
public:
    // After a right first answer the next item comes this many seconds later...
    static constexpr double advanceDelay = 1.0;
    // ...less this much (also off the tap guard), for a sum of seconds a hair short.
    static constexpr double advanceSlack = 1e-9;
    // While a letter is still being keyed, the advance looks again this often.
    static constexpr double landingCheck = 0.05;
    // A tap on Next this soon after an automatic advance was meant for the item before.
    static constexpr double tapGuard = 0.35;

    using Today = std::function<Day()>;

    // The day of now in the local time zone.
    static Day calendarToday();

    // Subscribes at once to the record, the settings, the place and the Learn surface's letters,
    // each delivering its current value first. Without a scheduler, precise one-shot timers on
    // the main thread are used. The instrument, the stores and the navigator must outlive it.
    LearnController(LearnInstrument& instrument, ProgressStore& store, SettingsStore& settings,
                    AppNavigator& navigator, const Course& course, Clock clock = monotonicClock(),
                    Scheduler schedule = {}, AnyGenerator random = AnyGenerator(SystemGenerator{}),
                    Today today = &LearnController::calendarToday);
    LearnController(const LearnController&) = delete;
    LearnController& operator=(const LearnController&) = delete;
    ~LearnController();

    const Course& syllabus() const { return m_syllabus; }
    // What the hosts of the Learn views reach through the controller.
    const Clock& clock() const { return m_clock; }
    SettingsStore& settings() const { return m_settings; }
    AppNavigator& navigator() const { return m_navigator; }

    // The view models; each is published only when it changed.
    const Published<CourseModel>& course() const { return m_course; }
    const Published<std::optional<LessonModel>>& lesson() const { return m_lesson; }
    const Published<PracticeModel>& practice() const { return m_practice; }
    const Published<ProgressModel>& progressModel() const { return m_progressModel; }

    // A fresh bundle of the lesson and run screens' actions.
    LessonActions actions();

    // Lessons. False, changing nothing, for a chapter the course lacks or the learner has not
    // opened.
    bool startLesson(int chapter);
    // A locked chapter was chosen: its focus practice, or the practice chooser.
    void offerPractice(int chapter);
    // The home screen's start: focus practice, else the practice chooser when the course is done,
    // else the suggested chapter's lesson.
    void startFromHome();
    // False, changing nothing, when the record proposes no focus.
    bool startFocus();
    void closeLesson();
    // Ends a running practice run; navigates only when there was one.
    void endRun(std::optional<Place> goTo);

    // Practice runs. False, changing nothing, without a glyph up for review or without material.
    bool startDaily();
    bool startDrill(DrillMode mode, DrillContent content);
    // Chooses a drill kind that has material; another choice changes nothing.
    void setContent(DrillContent content);
    // The chooser's ear-only switch: played listen items print no letters in runs.
    void setEarOnly(bool earOnly);
    // Ends a run, or cuts a playback and a pending automatic advance.
    void stop();

    // The learner's actions on the item on screen.
    void answer(const QString& text);
    void typed(const QString& text);
    void next();
    void replay();
    void showCode();

    // The clock time of the last automatic advance; none before the first.
    std::optional<double> autoMoved() const { return m_autoMoved; }
    // True within `tapGuard` seconds after an automatic advance: a tap then is ignored.
    bool justMoved() const;

    // The glyph the learner is expected to key now, and the decoder's patience for it (s).
    std::optional<MorseGlyph> keyedLetter() const;
    std::optional<double> patience() const;

private:
    // The item on screen.
    struct Shown {
        explicit Shown(LearnItem item)
            : item(std::move(item)) {}

        LearnItem item;
        std::optional<LessonStep> step; // none in practice runs
        int number = 0;                 // timers and answers are matched to it
        int base = 0;                   // items of the lesson step done before it
        int total = 0;                  // items of the lesson step
        double startedAt = 0;           // instrument clock
        bool answered = false;
        QString typed; // as displayed
        std::optional<Verdict> verdict;
        std::vector<LetterGrade> grades;
        bool showsCode = false;
        bool playing = false;
        std::optional<QString> line;
        std::optional<double> playbackEnd;
        std::vector<TimedLetter> keyed;
        std::optional<QString> hint;
        std::optional<bool> counted; // the first complete answer's verdict
        bool lastRight = false;
    };

    // The automatic advance after a right answer.
    struct Waiting {
        int item = 0;
        double since = 0;
        Cancel cancel;
    };

    // Subscriptions.
    void placeChanged(const Place& place);
    void rebuild(const LearnProgress& progress);
    void setSpeed(const MorseTiming& timing);

    // Every assignment of the item on screen goes through here: a new item cancels a pending
    // advance, and the decoder is told what to expect.
    void setShown(std::optional<Shown> shown);
    void cancelWaiting();

    // Lesson flow.
    void presentLessonItem();
    void begin();
    void showSummary();
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);
    void record(const std::vector<RecordedAttempt>& attempts);
    void followAnswer();
    void advanceDue(int item, bool landing);
    void stopPlayback(bool printingCut);

    // Keyed letters.
    void letter(const TimedLetter& letter);
    void expectKeyed();
    void refreshHandUnit(bool keepingPool);
    void pool(const TimedLetter& letter, const MorseGlyph& target);

    // Practice runs.
    void beginRun(std::optional<DrillMode> mode);
    void presentRunItem();
    void startClock();
    void tick();
    bool dailyOver() const;
    void finishDaily();
    void finishFocus(int chapter);
    void settleRun();
    bool finishedRun() const;
    bool inRun() const;

    // Playing.
    void send(const QString& text, const std::vector<QString>& labels, GlyphDisplay display,
              bool listening);
    void playbackEnded(std::uint64_t generation, bool listening);
    void play(const LearnItem& item, GlyphDisplay display, bool listening);
    void playMeet(const LearnItem& item);

    // View models.
    void publish();
    LessonContent content(const Shown& shown) const;
    std::optional<AdvanceCue> advanceCue() const;
    std::vector<GlyphFace> prosigns() const;
    void changePractice(const std::function<void(PracticeModel&)>& change);

    // Runs `action` on the controller if it still exists.
    std::function<void()> weakly(std::function<void(LearnController&)> action) const;

    const Course& m_syllabus;
    LearnInstrument& m_instrument;
    ProgressStore& m_store;
    SettingsStore& m_settings;
    AppNavigator& m_navigator;
    Clock m_clock;
    Scheduler m_schedule;
    AnyGenerator m_random;
    Today m_today;

    Published<CourseModel> m_course;
    Published<std::optional<LessonModel>> m_lesson;
    Published<PracticeModel> m_practice;
    Published<ProgressModel> m_progressModel;

    std::optional<Shown> m_shown;
    int m_itemNumber = 0;
    std::uint64_t m_playGeneration = 0;
    std::optional<LessonSession> m_session;
    int m_lessonChapter = 0;
    bool m_nextWasOpen = false;
    std::optional<LessonSummary> m_summary;
    std::shared_ptr<PracticeRunner> m_run;
    std::optional<int> m_focusOpened;
    std::vector<PooledLetter> m_pooled;
    std::optional<Waiting> m_waiting;
    std::optional<double> m_autoMoved;

    // Scheduled actions, subscriptions and view actions hold the controller through this.
    std::shared_ptr<LearnController*> m_self;
    // The live timers' and the store connection's context; they end with it.
    std::unique_ptr<QObject> m_context;
    std::vector<Subscription> m_subscriptions;
    ListenerToken m_letterStream;
};

} // namespace kestrune
