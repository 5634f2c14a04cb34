/*
 * Runs lessons and practice runs: it presents items one at a time, passes outcomes to the active
 * session, saves progress and moves on. Store, settings, navigator and instrument report in
 * through callbacks that hold the controller weakly. A lesson goes from startLesson through
 * presentLessonItem and begin, then round through next until the session has no item left and
 * showSummary takes over. Lesson and run share m_shown and the pending advance, so starting either
 * one ends the other first. Progress is changed by copying it from the store, editing the copy and
 * setting it back.
 */
#include "MorseApp/Learn/LearnController.h"

#include "MorseApp/Learn/LearnModels.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/SplitMix64.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <utility>

namespace kestrune {

Day LearnController::calendarToday() {
    return Day::of(std::chrono::system_clock::now());
}

LearnController::LearnController(LearnInstrument& instrument, ProgressStore& store,
                                 SettingsStore& settings, AppNavigator& navigator,
                                 const Course& course, Clock clock, Scheduler schedule,
                                 AnyGenerator random, Today today)
    : m_syllabus(course)
    , m_instrument(instrument)
    , m_store(store)
    , m_settings(settings)
    , m_navigator(navigator)
    , m_clock(std::move(clock))
    , m_schedule(std::move(schedule))
    , m_random(std::move(random))
    , m_today(std::move(today))
    , m_course(CourseModel{})
    , m_lesson(std::nullopt)
    , m_practice(PracticeModel{std::nullopt,
                               DrillContent::single,
                               {},
                               false,
                               0,
                               settings.settings().instrument.timing,
                               std::nullopt})
    , m_progressModel(ProgressModel{})
    , m_self(std::make_shared<LearnController*>(this))
    , m_context(std::make_unique<QObject>()) {
    if (!m_schedule) {
        m_schedule = liveScheduler(m_context.get());
    }
    std::weak_ptr<LearnController*> weak = m_self;

    m_subscriptions.push_back(m_store.subscribe([weak](const LearnProgress& progress) {
        if (const auto self = weak.lock()) {
            (*self)->rebuild(progress);
        }
    }));

    // Settings change for many reasons, and only a new timing should reach the practice model. The
    // last value starts empty, so the first notification passes; it sits behind a shared pointer
    // so that copies of the callback see the same value.
    auto lastTiming = std::make_shared<std::optional<MorseTiming>>();
    m_subscriptions.push_back(m_settings.subscribe([weak, lastTiming](const AppSettings& settings) {
        const MorseTiming& timing = settings.instrument.timing;
        if (*lastTiming == timing) {
            return;
        }
        *lastTiming = timing;
        if (const auto self = weak.lock()) {
            (*self)->setSpeed(timing);
        }
    }));

    m_subscriptions.push_back(m_navigator.subscribe([weak](const Place& place) {
        if (const auto self = weak.lock()) {
            (*self)->placeChanged(place);
        }
    }));

    m_letterStream = m_instrument.listen([weak](const TimedLetter& letter) {
        if (const auto self = weak.lock()) {
            (*self)->letter(letter);
        }
    });
}

LearnController::~LearnController() {
    // Dropped first, so the weak callbacks fail to lock while the timer and the run's clock are
    // being stopped.
    m_self.reset();
    if (m_waiting && m_waiting->cancel) {
        m_waiting->cancel();
    }
    if (m_run) {
        m_run->stopClock();
    }
}

std::function<void()> LearnController::weakly(std::function<void(LearnController&)> action) const {
    std::weak_ptr<LearnController*> weak = m_self;
    return [weak, action = std::move(action)] {
        if (const auto self = weak.lock()) {
            action(**self);
        }
    };
}

LessonActions LearnController::actions() {
    std::weak_ptr<LearnController*> weak = m_self;
    // Wraps an action so that it does nothing once the controller is gone; the view may keep these
    // actions longer than the controller lives.
    const auto with = [weak](auto action) {
        return [weak, action](auto&&... arguments) {
            if (const auto self = weak.lock()) {
                action(**self, arguments...);
            }
        };
    };
    LessonActions actions;
    actions.onAnswer = with([](LearnController& self, const QString& text) { self.answer(text); });
    actions.onNext = with([](LearnController& self) {
        // A tap meant for the previous item can land just after an automatic advance; without this
        // check it would skip the new item unseen.
        if (!self.justMoved()) {
            self.next();
        }
    });
    actions.onReplay = with([](LearnController& self) { self.replay(); });
    actions.onShowCode = with([](LearnController& self) { self.showCode(); });
    actions.onProsign = [](const GlyphFace&) {};
    actions.onTyped = with([](LearnController& self, const QString& text) { self.typed(text); });
    actions.onPractise = with([](LearnController& self) {
        if (!self.justMoved()) {
            self.startFocus();
        }
    });
    return actions;
}

bool LearnController::justMoved() const {
    // False until advanceDue has moved on by itself once; a move made by a tap does not start the
    // guard.
    return m_autoMoved && m_clock() - *m_autoMoved < tapGuard - advanceSlack;
}

// MARK: subscriptions

void LearnController::placeChanged(const Place& place) {
    // A place ends whatever does not belong to it: a lesson ends the run, a drill closes the
    // lesson, and other places end both. The lesson and drill cases leave their own kind alone,
    // because the session or run may be set up before the navigation that leads here.
    switch (place.kind) {
    case Place::Kind::lesson:
        endRun(std::nullopt);
        break;
    case Place::Kind::drill:
        closeLesson();
        break;
    default:
        closeLesson();
        endRun(std::nullopt);
        break;
    }
}

void LearnController::setSpeed(const MorseTiming& timing) {
    changePractice([&](PracticeModel& practice) { practice.speed = timing; });
}

void LearnController::setShown(std::optional<Shown> shown) {
    // Items are compared by number, so an update to the item on screen keeps its pending advance,
    // while another item or none cancels it.
    const bool same =
        (m_shown && shown && m_shown->number == shown->number) || (!m_shown && !shown);
    m_shown = std::move(shown);
    if (!same) {
        cancelWaiting();
    }
    expectKeyed();
}

void LearnController::cancelWaiting() {
    if (!m_waiting) {
        return;
    }
    // Moved out and cleared before the call, so code reached from the cancel finds nothing
    // waiting.
    const Cancel cancel = std::move(m_waiting->cancel);
    m_waiting.reset();
    if (cancel) {
        cancel();
    }
}

// MARK: the lesson

bool LearnController::startLesson(int chapter) {
    // A copy, so the checks and the resumed steps below rest on the progress as it was before the
    // run is ended.
    const LearnProgress progress = m_store.progress();
    const auto found = std::ranges::find(m_syllabus.chapters, chapter, &Chapter::number);
    // An unknown or locked chapter is refused before anything is changed, so a lesson or run in
    // progress goes on.
    if (found == m_syllabus.chapters.end() || !progress.isUnlocked(chapter, m_syllabus)) {
        return false;
    }
    endRun(std::nullopt);

    // A completed chapter is taken again from the start.
    std::set<LessonStep> resume;
    const auto record = progress.lessons.find(chapter);
    if (record != progress.lessons.end() && !record->second.completed) {
        // An unfinished chapter resumes with the steps already done.
        resume = record->second.steps;
    }
    // Remembered now, because by the time of the summary the next chapter may have opened;
    // showSummary announces it only if it was closed here.
    m_nextWasOpen = progress.isUnlocked(chapter + 1, m_syllabus);
    m_session.emplace(*found, m_syllabus, SplitMix64{m_random.next()}, std::move(resume));
    m_lessonChapter = chapter;
    m_summary.reset();
    m_pooled.clear();

    m_navigator.go(Place::makeLesson(chapter));
    presentLessonItem();
    return true;
}

void LearnController::presentLessonItem() {
    if (!m_session) {
        return;
    }
    const std::optional<LearnItem> item = m_session->item();
    // No item left means that the lesson is over.
    if (!item) {
        showSummary();
        return;
    }
    // Each item presented gets a fresh number, by which timers and next recognise that the item
    // they began with has gone.
    ++m_itemNumber;
    const LessonSession::Position position = m_session->position();
    Shown shown(*item);
    shown.step = m_session->step();
    shown.number = m_itemNumber;
    shown.base = position.done;
    shown.total = position.total;
    // Taken from the instrument's time, not from m_clock, which times the advance and the tap
    // guard.
    shown.startedAt = m_instrument.now();
    shown.showsCode = true;
    // Has to come before begin, which reads the item from m_shown.
    setShown(std::move(shown));
    begin();
    publish();
}

void LearnController::begin() {
    if (!m_shown) {
        return;
    }
    // A copy, so the item stays valid if the calls below replace m_shown.
    const LearnItem item = m_shown->item;
    if (const auto* meet = std::get_if<LearnItem::Meet>(&item.value)) {
        m_instrument.setKeyContext(KeyContext::instrument);
        // The character counts as introduced as soon as it is presented, before its playback ends.
        LearnProgress progress = m_store.progress();
        progress.introduce(meet->glyph, m_today());
        m_store.setProgress(std::move(progress));
        playMeet(item);
    } else if (std::holds_alternative<LearnItem::Listen>(item.value)) {
        m_instrument.setKeyContext(KeyContext::answer);
        // Playing by ear alone is a practice setting; a lesson ignores it and holds the glyphs
        // back until they are revealed.
        const bool earOnly = inRun() && m_practice.value().earOnly;
        play(item, earOnly ? GlyphDisplay::earOnly : GlyphDisplay::held, true);
    } else {
        m_instrument.setKeyContext(KeyContext::instrument);
        ++m_playGeneration;
        stopPlayback(false); // the learner keys at once
    }
}

void LearnController::stopPlayback(bool printingCut) {
    m_instrument.stopPlaying(printingCut);
}

std::vector<RecordedAttempt> LearnController::submit(const ItemOutcome& outcome) {
    // An open lesson takes the outcome; otherwise it goes to the run, and with neither there is
    // nothing to record.
    if (!m_session) {
        return m_run ? m_run->submit(outcome) : std::vector<RecordedAttempt>{};
    }
    // Copied before submitting, so the difference afterwards gives just the steps this outcome
    // finished: {send} before and {send, words} after leaves {words}.
    const std::set<LessonStep> before = m_session->stepsDone();
    std::vector<RecordedAttempt> attempts = m_session->submit(outcome);
    std::set<LessonStep> newlyDone;
    std::ranges::set_difference(m_session->stepsDone(), before,
                                std::inserter(newlyDone, newlyDone.end()));
    if (!newlyDone.empty()) {
        LearnProgress progress = m_store.progress();
        for (const LessonStep step : allLessonSteps) {
            if (newlyDone.contains(step)) {
                progress.complete(step, m_lessonChapter, m_today());
            }
        }
        // Follows the completed steps, so that chapters they open are included.
        progress.rememberOpened(m_syllabus);
        m_store.setProgress(std::move(progress));
        const bool words = newlyDone.contains(LessonStep::words);
        if (newlyDone.contains(LessonStep::send)) {
            // Finishing send alone passes true. If the same outcome also finishes words, this call
            // passes false, as does the one below.
            refreshHandUnit(!words);
        }
        if (words) {
            refreshHandUnit(false);
        }
    }
    return attempts;
}

void LearnController::record(const std::vector<RecordedAttempt>& attempts) {
    // Without attempts the store is left alone, so its subscribers are not notified for nothing.
    if (attempts.empty()) {
        return;
    }
    LearnProgress progress = m_store.progress();
    progress.record(attempts, m_today(), m_syllabus);
    m_store.setProgress(std::move(progress));
}

void LearnController::followAnswer() {
    // Only a right answer that counted moves on by itself; in other cases an advance armed earlier
    // is withdrawn and the learner has to go on by hand.
    if (!(m_shown && m_shown->counted == true && m_shown->lastRight && !finishedRun())) {
        cancelWaiting();
        return;
    }
    const int number = m_shown->number;
    // Called again for the same item, it keeps the first timer, so the countdown does not start
    // over.
    if (m_waiting && m_waiting->item == number) {
        return;
    }
    cancelWaiting();
    // Read before arming: a timer that fires on time must find its second up.
    const double since = m_clock();
    Cancel cancel = m_schedule(
        advanceDelay, weakly([number](LearnController& self) { self.advanceDue(number, false); }));
    m_waiting = Waiting{number, since, std::move(cancel)};
}

// Moves on once the delay is up and no letter is being keyed. It is reached from the timer, or
// with landing set when a letter has landed; only the timer path arms another timer, so a landing
// never leaves two pending.
void LearnController::advanceDue(int item, bool landing) {
    // A timer can outlast its item; the number shows that it is stale, and it is dropped.
    if (!m_waiting || m_waiting->item != item || !m_shown || m_shown->number != item ||
        finishedRun()) {
        return;
    }
    // Replaces only the cancel: the start time stays, so elapsed is still measured from the right
    // answer.
    const auto again = [this, item](double delay) {
        m_waiting->cancel = m_schedule(
            delay, weakly([item](LearnController& self) { self.advanceDue(item, false); }));
    };
    const double elapsed = m_clock() - m_waiting->since;
    if (elapsed < advanceDelay - advanceSlack) {
        // A timer that fired early is armed again for the rest; a landing letter leaves the
        // pending timer to decide.
        if (!landing) {
            again(advanceDelay - elapsed);
        }
        return;
    }
    // Moving on in the middle of a letter would split it between two items. The timer looks again
    // after landingCheck until the letter is complete.
    if (!m_instrument.letterPending()) {
        cancelWaiting();
        // Stamped before the next item appears, so a tap that arrives with it is already guarded
        // against.
        m_autoMoved = m_clock();
        next();
        return;
    }
    if (!landing) {
        again(landingCheck);
    }
}

// The order of the checks matters: a summary, a finished run and a focus that has opened its
// chapter each have their own way out, and only after them is there an item to move on from.
void LearnController::next() {
    if (m_summary) {
        closeLesson();
        m_navigator.go(Place::makeLearn(LearnTab::course));
        return;
    }
    if (finishedRun()) {
        endRun(Place::makeLearn(LearnTab::practice));
        return;
    }
    if (m_focusOpened) {
        endRun(Place::makeLearn(LearnTab::course));
        return;
    }
    if (!m_shown) {
        return;
    }
    const int number = m_shown->number;
    // A letter still being keyed counts for this item; it reaches letter() from here.
    m_instrument.closeLetter();
    // Closing the letter can end the run, and then the finished run stays on screen instead of
    // being left at once.
    if (finishedRun()) {
        return;
    }
    // The closed letter may have moved on already (its advance was due): nothing more to do.
    if (!m_shown || m_shown->number != number) {
        return;
    }
    if (!m_shown->answered) {
        // Read before submitting, which may change what is shown.
        const bool listen = std::holds_alternative<LearnItem::Listen>(m_shown->item.value);
        record(submit(ItemOutcome::skipped()));
        // A skipped listening item still tells the learner what it was: the playback is cut and
        // the held glyphs are revealed.
        if (listen) {
            stopPlayback(true);
            m_instrument.revealHeldGlyphs();
        }
    }
    if (m_session) {
        presentLessonItem();
    } else if (dailyOver()) {
        // The end of the daily run and an opened focus are checked before another item is
        // presented, since presenting would carry the run past its end.
        finishDaily();
    } else if (const auto* focus = m_run ? std::get_if<FocusSession>(&m_run->session()) : nullptr;
               focus && focus->opened(m_store.progress(), m_syllabus)) {
        finishFocus(focus->focus().chapter);
    } else {
        presentRunItem();
    }
}

void LearnController::showSummary() {
    if (!m_session) {
        return;
    }
    // Clearing the shown item also cancels an advance still waiting from the last answer.
    setShown(std::nullopt);
    ++m_playGeneration;
    m_instrument.setKeyContext(KeyContext::instrument);

    const LearnProgress& progress = m_store.progress();
    const int following = m_lessonChapter + 1;
    LessonSummary summary;
    // After the last chapter there is nothing to open or to need, so both parts of the summary
    // stay empty.
    if (std::ranges::find(m_syllabus.chapters, following, &Chapter::number) !=
        m_syllabus.chapters.end()) {
        if (progress.isUnlocked(following, m_syllabus)) {
            if (!m_nextWasOpen) {
                summary.opened = following;
            }
        } else {
            for (const MorseGlyph& glyph : progress.needs(following, m_syllabus)) {
                summary.needs.push_back(Course::label(glyph));
            }
        }
    }
    const auto focus = progress.focus(m_syllabus);
    // Practice is offered only when the current focus works towards this same next chapter;
    // otherwise the button would start a drill for another one.
    summary.canPractise = !summary.needs.empty() && focus && focus->chapter == following;
    const auto& tally = m_session->tally();
    const auto score = [&](LessonStep step) {
        const auto found = tally.find(step);
        // A step without a tally, such as one done in an earlier sitting, scores as an empty
        // tally.
        return found == tally.end() ? LessonSession::Tally{} : found->second;
    };
    summary.send = score(LessonStep::send);
    summary.words = score(LessonStep::words);
    // A copy is kept before the summary is moved into the model; next tells by it that the lesson
    // is over.
    m_summary = summary;

    LessonModel model;
    model.chapter = m_lessonChapter;
    model.step = LessonStep::words;
    model.stepsDone = std::set<LessonStep>(lessonOrder.begin(), lessonOrder.end());
    model.content = LessonContent{std::move(summary)};
    model.item = m_itemNumber;
    m_lesson.update(std::move(model));
}

void LearnController::closeLesson() {
    // Returns early when no lesson is open, so a change of place does not disturb the key context
    // or the shown item of a run.
    if (!m_session && !m_lesson.value()) {
        return;
    }
    if (m_session) {
        stopPlayback(false);
    }
    m_instrument.forgetHeldGlyphs();
    m_session.reset();
    m_summary.reset();
    m_lesson.update(std::nullopt);
    setShown(std::nullopt);
    ++m_playGeneration;
    m_pooled.clear();
    m_instrument.setKeyContext(KeyContext::instrument);
}

void LearnController::endRun(std::optional<Place> goTo) {
    // Without a run the target place is ignored as well.
    if (!m_run) {
        return;
    }
    stopPlayback(false);
    m_instrument.forgetHeldGlyphs();
    m_run->stopClock();
    // Settled while m_run still holds the session, and after its clock has stopped.
    settleRun();
    m_run.reset();
    m_focusOpened.reset();
    setShown(std::nullopt);
    ++m_playGeneration;
    changePractice([](PracticeModel& practice) { practice.running.reset(); });
    m_instrument.setKeyContext(KeyContext::instrument);
    if (goTo) {
        // Navigation comes last: when placeChanged calls endRun again, it finds no run and
        // returns.
        m_navigator.go(*goTo);
    }
}

bool LearnController::startFocus() {
    const LearnProgress progress = m_store.progress();
    std::optional<Focus> focus = progress.focus(m_syllabus);
    // Checked before closing anything, so a refusal leaves the current lesson or run as it is.
    if (!focus) {
        return false;
    }
    closeLesson();
    endRun(std::nullopt);
    FocusSession session(std::move(*focus), LearnModels::metGlyphs(progress, m_syllabus),
                         m_syllabus, SplitMix64{m_random.next()});
    m_run = PracticeRunner::make(std::move(session), m_clock(), m_today());
    beginRun(std::nullopt);
    return true;
}

void LearnController::offerPractice(int chapter) {
    const auto focus = m_store.progress().focus(m_syllabus);
    if (focus && focus->chapter == chapter && startFocus()) {
        return;
    }
    const LearnProgress& progress = m_store.progress();
    const auto previous = progress.lessons.find(chapter - 1);
    // The first chapter has no predecessor to finish. For chapter 5, lesson 4 has to be completed,
    // or the call does nothing.
    if (chapter < 2 ||
        (previous != progress.lessons.end() && previous->second.completed.has_value())) {
        m_navigator.go(Place::makeLearn(LearnTab::practice));
    }
}

// A focus comes first, then free practice once the course is done, and otherwise the suggested
// chapter's lesson.
void LearnController::startFromHome() {
    if (startFocus()) {
        return;
    }
    const LearnProgress& progress = m_store.progress();
    if (progress.courseDone(m_syllabus)) {
        m_navigator.go(Place::makeLearn(LearnTab::practice));
    } else {
        startLesson(progress.suggestedChapter(m_syllabus));
    }
}

} // namespace kestrune
