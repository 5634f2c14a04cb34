// The Learn controller's practice runs and view models.

#include "MorseApp/Learn/LearnController.h"

#include "MorseApp/Learn/LearnModels.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseCore/DailySession.h"
#include "MorseCore/DrillSession.h"
#include "MorseCore/FocusSession.h"
#include "MorseCore/SplitMix64.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

// MARK: practice runs

bool LearnController::startDaily() {
    const Day day = m_today();
    const LearnProgress progress = m_store.progress();
    const std::uint64_t seed = m_random.next();
    const auto focus = progress.focus(m_syllabus);
    DailySession session(progress, m_syllabus, day, SplitMix64{seed},
                         focus ? focus->glyphs : std::vector<MorseGlyph>{});
    // The set is checked before anything is closed, so a refused review leaves the current lesson
    // or run in place.
    if (session.set().empty()) {
        return false;
    }
    // The old lesson and run end before `m_run` is replaced. No place is passed because `beginRun`
    // navigates itself.
    closeLesson();
    endRun(std::nullopt);
    m_run = PracticeRunner::make(std::move(session), m_clock(), day);
    beginRun(std::nullopt);
    // Started after the first item is up; if the run already ended for lack of one, `startClock`
    // finds no run and returns.
    startClock();
    return true;
}

bool LearnController::startDrill(DrillMode mode, DrillContent content) {
    const std::vector<MorseGlyph> met = LearnModels::metGlyphs(m_store.progress(), m_syllabus);
    // Checked first, so a drill without material does not end what is running.
    if (!DrillSession::available(content, met, m_syllabus)) {
        return false;
    }
    closeLesson();
    endRun(std::nullopt);
    DrillSession session(mode, content, met, m_syllabus, SplitMix64{m_random.next()});
    m_run = PracticeRunner::make(std::move(session), m_clock(), m_today());
    // Set before `beginRun`, so the chooser's content already matches the run when its first item
    // is published.
    changePractice([content](PracticeModel& practice) { practice.content = content; });
    beginRun(mode);
    return true;
}

void LearnController::setContent(DrillContent content) {
    const auto& available = m_practice.value().available;
    const auto found = available.find(content);
    // A kind missing from the map is treated like one without material.
    if (found != available.end() && found->second) {
        changePractice([content](PracticeModel& practice) { practice.content = content; });
    }
}

void LearnController::setEarOnly(bool earOnly) {
    changePractice([earOnly](PracticeModel& practice) { practice.earOnly = earOnly; });
}

void LearnController::beginRun(std::optional<DrillMode> mode) {
    // Letters pooled earlier must not count towards this run's hand unit, and a chapter opened by
    // an earlier focus run would make `publish` show its closing message.
    m_pooled.clear();
    m_focusOpened.reset();
    changePractice([mode](PracticeModel& practice) { practice.mode = mode; });
    m_navigator.go(Place::makeDrill());
    presentRunItem();
}

void LearnController::presentRunItem() {
    std::optional<LearnItem> item;
    if (m_run) {
        item = m_run->nextItem(m_clock());
    }
    // A session with nothing left ends the run and returns to the practice chooser.
    if (!item) {
        endRun(Place::makeLearn(LearnTab::practice));
        return;
    }
    // The number keeps rising across runs, so a timer or advance set for an earlier item cannot
    // match a later one.
    ++m_itemNumber;
    Shown shown(std::move(*item));
    shown.number = m_itemNumber;
    // Read from the instrument's clock, not `m_clock`, because `letter` compares it with the start
    // times of presses.
    shown.startedAt = m_instrument.now();
    shown.showsCode = false; // a run's send card starts without the code
    setShown(std::move(shown));
    begin();
    publish();
}

void LearnController::startClock() {
    if (!m_run) {
        return;
    }
    // Held weakly, so the tick callback does not keep its own runner alive after the run has been
    // replaced.
    std::weak_ptr<PracticeRunner> runner = m_run;
    m_run->startClock(m_clock, m_schedule, weakly([runner](LearnController& self) {
                          // A tick of a run that is no longer on screen does nothing.
                          if (self.m_run && self.m_run == runner.lock()) {
                              self.tick();
                          }
                      }));
}

void LearnController::tick() {
    // Only an unfinished daily review is driven by ticks.
    if (!m_run || !std::holds_alternative<DailySession>(m_run->session()) || m_run->finished()) {
        return;
    }
    // Time running out does not cut off an open question: ticks go on publishing until the item is
    // answered, and `letter` or `answer` then ends the review.
    if (dailyOver() && (!m_shown || m_shown->answered)) {
        finishDaily();
    } else {
        publish();
    }
}

bool LearnController::dailyOver() const {
    return m_run && std::holds_alternative<DailySession>(m_run->session()) &&
           m_clock() - m_run->started() >= DailySession::length;
}

void LearnController::finishDaily() {
    if (!m_run || !std::holds_alternative<DailySession>(m_run->session()) || m_run->finished()) {
        return;
    }
    // The run must be finished before `expectKeyed`, since `keyedLetter` returns no glyph for a
    // finished run and the decoder is then told to expect nothing.
    m_run->finish();
    cancelWaiting();
    expectKeyed();
    // After an answer the playback may be the correction, so it is left to finish; for an open
    // item it is cut.
    if (!m_shown || !m_shown->answered) {
        stopPlayback(false);
    }
    settleRun();
    publish();
}

void LearnController::finishFocus(int chapter) {
    stopPlayback(false);
    settleRun();
    // From here `publish` shows the message about the opened chapter, which needs no item on
    // screen, so the item can be removed.
    m_focusOpened = chapter;
    setShown(std::nullopt);
    // Makes the number of the last playback stale, so its end callback is ignored.
    ++m_playGeneration;
    m_instrument.setKeyContext(KeyContext::instrument);
    publish();
}

void LearnController::settleRun() {
    // More than one path can settle a run; this check keeps the boxes from moving twice and the
    // pool from being used twice.
    if (!m_run || m_run->settled()) {
        return;
    }
    if (std::holds_alternative<DailySession>(m_run->session())) {
        LearnProgress progress = m_store.progress();
        m_run->settle(progress); // the boxes move on the day the review began
        m_store.setProgress(std::move(progress));
    } else {
        // Drills and focus runs settle against a throwaway record, so settling them does not write
        // to the store.
        LearnProgress unchanged;
        m_run->settle(unchanged);
    }
    // Every kind of run may update the hand unit from its pooled letters, and the pool is emptied
    // afterwards.
    refreshHandUnit(false);
}

bool LearnController::finishedRun() const {
    return m_run && m_run->finished();
}

bool LearnController::inRun() const {
    // A lesson takes precedence, so the ear-only switch has no effect while one is open.
    return !m_session && m_run;
}

void LearnController::stop() {
    // Ending the run leads back to the chooser; without a run the learner stays in place and just
    // the playback and the advance are stopped.
    if (m_run) {
        endRun(Place::makeLearn(LearnTab::practice));
        return;
    }
    stopPlayback(false);
    if (m_waiting) {
        cancelWaiting();
        publish();
    }
}

// MARK: view models

void LearnController::changePractice(const std::function<void(PracticeModel&)>& change) {
    // Changes a copy and hands it over whole, so observers never see a half-changed model.
    PracticeModel practice = m_practice.value();
    change(practice);
    m_practice.update(std::move(practice));
}

void LearnController::rebuild(const LearnProgress& progress) {
    m_course.update(LearnModels::course(progress, m_syllabus));
    m_progressModel.update(LearnModels::heatMap(progress, m_syllabus));
    const std::vector<MorseGlyph> met = LearnModels::metGlyphs(progress, m_syllabus);
    const std::map<DrillContent, bool> available = LearnModels::available(met, m_syllabus);
    // The count depends on today's date as well as the record, and it is worked out anew just when
    // `rebuild` runs.
    const int daily = LearnModels::dailyCount(progress, met, m_syllabus, m_today());
    changePractice([&](PracticeModel& practice) {
        practice.available = available;
        practice.dailyCount = daily;
    });
}

void LearnController::publish() {
    // With a lesson open, the run's model is left untouched.
    if (m_session) {
        // Between items the last published lesson model stays up.
        if (!m_shown) {
            return;
        }
        LessonModel model;
        model.chapter = m_lessonChapter;
        model.step = m_shown->step.value_or(m_session->step());
        model.stepsDone = m_session->stepsDone();
        // Counts the current item once it is answered: with a base of 4 it shows 4 before the
        // answer and 5 after.
        model.done = m_shown->base + (m_shown->answered ? 1 : 0);
        model.total = m_shown->total;
        model.content = content(*m_shown);
        model.item = m_shown->number;
        model.hint = m_shown->hint;
        model.advance = advanceCue();
        m_lesson.update(std::move(model));
        return;
    }
    if (!m_run) {
        return;
    }
    double elapsed = m_clock() - m_run->started();
    if (!(elapsed > 0)) {
        elapsed = 0; // also for a clock that reads no number
    }
    PracticeRun run;
    run.title = LearnText::runTitle(*m_run);
    // Tested before `m_shown`, because `finishFocus` has already removed the item.
    if (m_focusOpened) {
        run.elapsed = elapsed;
        run.content = LessonContent{LessonContent::Done{QStringLiteral("Chapter ") +
                                                        QString::number(*m_focusOpened) +
                                                        QStringLiteral(" is open.")}};
        run.item = m_itemNumber;
        run.opened = m_focusOpened;
    } else {
        if (!m_shown) {
            return;
        }
        // An open item can outlast the review, so the time shown stops at the limit.
        if (std::holds_alternative<DailySession>(m_run->session())) {
            elapsed = std::min(elapsed, DailySession::length);
            run.limit = DailySession::length;
        }
        run.elapsed = elapsed;
        // If the run finished on an unanswered item, the closing text replaces it; an answered
        // item stays up with its result.
        run.content = m_run->finished() && !m_shown->answered
                          ? LessonContent{LessonContent::Done{
                                QStringLiteral("Daily review done. See you tomorrow.")}}
                          : content(*m_shown);
        run.item = m_shown->number;
        run.finished = m_run->finished();
        run.hint = m_shown->hint;
        run.advance = advanceCue();
    }
    changePractice([&](PracticeModel& practice) { practice.running = std::move(run); });
}

LessonContent LearnController::content(const Shown& shown) const {
    if (const auto* meet = std::get_if<LearnItem::Meet>(&shown.item.value)) {
        return {LessonContent::Meet{LearnModels::face(meet->glyph), Course::name(meet->glyph),
                                    shown.playing,
                                    shown.line.value_or(QStringLiteral("Key it once."))}};
    }
    // The faces of the sent glyphs are filled in after the answer; before that the list is empty,
    // so the view model does not give the solution away.
    if (const auto* listen = std::get_if<LearnItem::Listen>(&shown.item.value)) {
        return {LessonContent::Listen{shown.typed, shown.verdict, prosigns(),
                                      shown.answered ? LearnModels::faces(listen->glyphs)
                                                     : std::vector<GlyphFace>{}}};
    }
    const auto& send = std::get<LearnItem::Send>(shown.item.value);
    // Must agree with `singleSend`, which decides how `grades` is filled: one entry for a single
    // glyph, one per keyed letter for a word.
    if (send.glyphs.size() == 1 && shown.step != LessonStep::words) {
        std::optional<GradeStripModel> grade;
        if (!shown.grades.empty()) {
            grade = LearnText::strip(shown.grades.back());
        }
        return {LessonContent::Send{LearnModels::face(send.glyphs.front()), shown.showsCode,
                                    std::move(grade)}};
    }
    LessonContent::Words words;
    words.word = LearnText::display(send.text);
    // A word in progress gets strips for just the letters keyed so far.
    for (const LetterGrade& grade : shown.grades) {
        words.grades.push_back(LearnText::strip(grade));
    }
    return {std::move(words)};
}

std::optional<AdvanceCue> LearnController::advanceCue() const {
    // An advance that belongs to another item, or to a finished run, gives no cue.
    if (!m_waiting || !m_shown || m_waiting->item != m_shown->number || finishedRun()) {
        return std::nullopt;
    }
    const double elapsed = m_clock() - m_waiting->since;
    return AdvanceCue{elapsed > 0 ? elapsed : 0};
}

std::vector<GlyphFace> LearnController::prosigns() const {
    // A lesson offers the prosigns known at its chapter, a run those met according to the record.
    // `typed` matches against the same list that the listen card shows.
    const std::vector<MorseGlyph> known =
        m_session ? m_syllabus.known(m_session->chapter().number)
                  : LearnModels::metGlyphs(m_store.progress(), m_syllabus);
    return LearnModels::prosigns(known);
}

} // namespace kestrune
