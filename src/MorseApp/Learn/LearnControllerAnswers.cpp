// The Learn controller's keyed letters, typed answers and playing.

#include "MorseApp/Learn/LearnController.h"

#include "MorseApp/Learn/LearnModels.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/Calibration.h"
#include "MorseCore/GuidedPatience.h"
#include "MorseCore/ListenGrader.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// A send item of one glyph is graded at once and can be retried. In the words step even a
// one-letter word takes the word path instead. A practice run has no step, and an empty step
// differs from `words`, so its one-glyph items count as single.
bool singleSend(const LearnItem::Send& send, std::optional<LessonStep> step) {
    return send.glyphs.size() == 1 && step != LessonStep::words;
}

// Keeps the order of the glyphs, one label each, so the labels line up with the letters of the
// text being played.
std::vector<QString> labels(const std::vector<MorseGlyph>& glyphs) {
    std::vector<QString> result;
    result.reserve(glyphs.size());
    for (const MorseGlyph& glyph : glyphs) {
        result.push_back(Course::label(glyph));
    }
    return result;
}

} // namespace

// MARK: keyed letters

void LearnController::letter(const TimedLetter& letter) {
    if (!m_shown || finishedRun()) {
        return;
    }
    // A letter begun on the item before belongs to it.
    if (!letter.presses.empty() && letter.presses.front().start < m_shown->startedAt) {
        return;
    }
    // The number is captured by value because the calls below can replace the item on screen.
    // `landing` then moves on only if the pending advance still belongs to the item this letter
    // was keyed on.
    const int number = m_shown->number;
    const auto landing = [this, number] {
        if (m_waiting && m_waiting->item == number) {
            advanceDue(number, true);
        }
    };
    // Changes go into a copy and return through `setShown`, which also tells the decoder what to
    // expect next.
    Shown shown = *m_shown;

    // Keying is no answer to a listen item; it can only let a waiting advance go ahead.
    if (std::holds_alternative<LearnItem::Listen>(shown.item.value)) {
        landing();
        return;
    }
    // A meet item is never marked wrong: a wrong letter changes the line and `lastRight`, and
    // nothing is recorded. The first match counts as right however many tries came before it, and
    // later matches only refresh the line and the hint.
    if (const auto* meet = std::get_if<LearnItem::Meet>(&shown.item.value)) {
        const MorseGlyph target = meet->glyph;
        if (letter.glyph == target) {
            // Must be read before `answered` is set below, or no attempt would ever be recorded.
            const bool first = !shown.answered;
            shown.line = QStringLiteral("That’s ") + Course::label(target) + QStringLiteral(".");
            if (auto hint = LearnText::hint(letter, true, target)) {
                shown.hint = std::move(hint);
            }
            shown.answered = true;
            if (first) {
                shown.counted = true;
            }
            shown.lastRight = true;
            setShown(std::move(shown));
            if (first) {
                record(submit(ItemOutcome::sent({SendGrader::grade(letter, target)})));
            }
        } else {
            // A code that matches no glyph has no label, so the keyed code itself is printed.
            const QString keyed =
                letter.glyph ? Course::label(*letter.glyph) : MorseString::of(letter.code);
            shown.line = QStringLiteral("That was ") + keyed + QStringLiteral(". Try ") +
                         Course::label(target) + QStringLiteral(".");
            shown.lastRight = false;
            setShown(std::move(shown));
        }
    } else {
        const auto& send = std::get<LearnItem::Send>(shown.item.value);
        const std::vector<MorseGlyph> glyphs = send.glyphs;
        if (singleSend(send, shown.step)) {
            const LetterGrade grade = SendGrader::grade(letter, glyphs.front());
            // Wrong letters are offered to the pool as well; `refreshHandUnit` later picks those
            // whose number of presses fits.
            pool(letter, glyphs.front());
            // Replaced, not appended, so a retry shows just its own grade.
            shown.grades = {grade};
            if (auto hint = LearnText::hint(letter, grade.correct, glyphs.front())) {
                shown.hint = std::move(hint);
            }
            // A miss uncovers the code, and a later right try leaves it uncovered.
            if (!grade.correct) {
                shown.showsCode = true;
            }
            const bool first = !shown.answered;
            shown.answered = true;
            if (first) {
                shown.counted = grade.correct;
            }
            shown.lastRight = grade.correct;
            setShown(std::move(shown));
            // Retries change what is on screen and `lastRight`, but the record and `counted` keep
            // the first try.
            if (first) {
                record(submit(ItemOutcome::sent({grade})));
            }
        } else {
            // The word is already full. An extra letter is not graded, though it may still release
            // the waiting advance.
            if (shown.keyed.size() >= glyphs.size()) {
                landing();
                return;
            }
            // The number of letters keyed so far is the index of the next target, so it is read
            // before the push. With one of three letters keyed the target is `glyphs[1]`; after
            // the push the count is 2 and the word is still incomplete.
            const MorseGlyph target = glyphs[shown.keyed.size()];
            shown.keyed.push_back(letter);
            const LetterGrade grade = SendGrader::grade(letter, target);
            shown.grades.push_back(grade);
            if (auto hint = LearnText::hint(letter, grade.correct, target)) {
                shown.hint = std::move(hint);
            }
            pool(letter, target);
            const bool complete = shown.keyed.size() == glyphs.size();
            if (complete) {
                // The whole word again, aligned, so one missed letter does not shift the rest.
                shown.grades = SendGrader::grade(shown.keyed, glyphs);
                const bool right = std::ranges::all_of(shown.grades, &LetterGrade::correct);
                shown.answered = true;
                shown.counted = right;
                shown.lastRight = right;
            }
            // Copied out first, because `shown` is moved away before the grades are submitted.
            std::vector<LetterGrade> grades = shown.grades;
            setShown(std::move(shown));
            // A word is submitted as one outcome when its last letter is in; an unfinished word
            // leaves no attempt.
            if (complete) {
                record(submit(ItemOutcome::sent(std::move(grades))));
            }
        }
    }

    followAnswer();
    publish();
    // Once the daily time is up, the review ends at the first answered item, so a half-keyed word
    // can still be completed. The item is tested again because the calls above may have changed
    // it.
    if (dailyOver() && m_shown && m_shown->answered) {
        finishDaily();
    }
    // Comes last, so a waiting advance acts on an item whose grade is already stored and
    // published.
    landing();
}

std::optional<MorseGlyph> LearnController::keyedLetter() const {
    if (!m_shown || finishedRun()) {
        return std::nullopt;
    }
    // The glyph stays expected after it has been keyed, so the learner can repeat it.
    if (const auto* meet = std::get_if<LearnItem::Meet>(&m_shown->item.value)) {
        return meet->glyph;
    }
    const auto* send = std::get_if<LearnItem::Send>(&m_shown->item.value);
    if (send == nullptr) {
        return std::nullopt;
    }
    if (singleSend(*send, m_shown->step)) {
        return send->glyphs.front(); // it stays expected for retries
    }
    // In a word the expected glyph moves on with each keyed letter: with two of five keyed it is
    // the third, and with all five keyed there is none.
    if (m_shown->keyed.size() < send->glyphs.size()) {
        return send->glyphs[m_shown->keyed.size()];
    }
    return std::nullopt;
}

std::optional<double> LearnController::patience() const {
    // A lesson uses its own chapter, which may be an earlier one being repeated; otherwise the
    // chapter suggested by the record sets the patience.
    const int chapter =
        m_session ? m_lessonChapter : m_store.progress().suggestedChapter(m_syllabus);
    return GuidedPatience::forChapter(chapter);
}

void LearnController::expectKeyed() {
    std::optional<Expectation> expectation;
    const std::optional<MorseGlyph> glyph = keyedLetter();
    const std::optional<double> wait = patience();
    // An expectation needs a glyph, a patience and a code in the table. If one is missing, the
    // empty value is still passed on, so the instrument learns that nothing particular is awaited.
    if (glyph && wait) {
        if (auto code = MorseTable::code(*glyph)) {
            expectation = Expectation{std::move(*code), *wait};
        }
    }
    m_instrument.expect(std::move(expectation));
}

void LearnController::pool(const TimedLetter& letter, const MorseGlyph& target) {
    LearnText::pool(m_pooled, m_shown ? m_shown->step : std::nullopt, m_instrument.keying(), letter,
                    target);
}

void LearnController::refreshHandUnit(bool keepingPool) {
    std::vector<Calibration::Run> runs;
    for (const PooledLetter& pooled : m_pooled) {
        // Presses are compared with the target one by one, so both must have the same length: two
        // presses for a target of three are left out, as is a letter with no target.
        if (!pooled.target.empty() && pooled.presses.size() == pooled.target.size()) {
            runs.push_back({pooled.presses, pooled.target});
        }
    }
    // At least three usable letters are needed. Of five pooled letters with two left out, three
    // remain and the unit is estimated; with one fewer the stored unit stays as it is.
    if (runs.size() >= 3) {
        if (const std::optional<double> unit = Calibration::unit(runs)) {
            LearnProgress progress = m_store.progress();
            progress.setHandUnit(unit); // held within the record's range; none when not finite
            m_store.setProgress(std::move(progress));
        }
    }
    // Clears the pool even when no unit came out, so old letters do not reach the next estimate.
    if (!keepingPool) {
        m_pooled.clear();
    }
}

// MARK: typed answers

void LearnController::answer(const QString& text) {
    // An item takes one typed answer; blank text does not use it up.
    if (!m_shown || m_shown->answered || text.trimmed().isEmpty()) {
        return;
    }
    const auto* listen = std::get_if<LearnItem::Listen>(&m_shown->item.value);
    if (listen == nullptr) {
        return;
    }
    // `listen` points into `m_shown`, which `setShown` replaces below. The copies keep the item
    // and its text valid for the verdict and the replay.
    const LearnItem item = m_shown->item;
    const QString sent = listen->text;
    const std::vector<CharacterResult> results = ListenGrader::grade(sent, text);
    // The time runs from the end of the latest listening playback: an end at 12.0 and an answer at
    // 14.5 give 2.5 s. An answer given before any end was noted counts as 0, and so does a
    // negative or non-finite difference.
    double seconds = m_shown->playbackEnd ? m_clock() - *m_shown->playbackEnd : 0;
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    const std::vector<RecordedAttempt> attempts = submit(ItemOutcome::listened(results, seconds));
    // The emptiness test matters because `all_of` is true for an empty list.
    const bool right = !results.empty() && std::ranges::all_of(results, &CharacterResult::correct);

    Shown shown = *m_shown;
    shown.answered = true;
    shown.typed = LearnText::display(text);
    shown.verdict = right ? Verdict::makeCorrect() : Verdict::makeWrong(LearnText::display(sent));
    shown.counted = right;
    shown.lastRight = right;
    setShown(std::move(shown));
    record(attempts);

    stopPlayback(true);
    m_instrument.revealHeldGlyphs();
    // After a miss the item is played again as a correction. It is not a listening playback, so it
    // leaves the answer time alone.
    if (!right) {
        const bool earOnly = inRun() && m_practice.value().earOnly;
        play(item, earOnly ? GlyphDisplay::earOnly : GlyphDisplay::shown, false);
    }
    followAnswer();
    publish();
    if (dailyOver()) {
        finishDaily();
    }
}

void LearnController::typed(const QString& text) {
    // Submits without a confirming key, but just for runs that drill single glyphs. In a lesson, a
    // daily review or another kind of drill, typing alone submits nothing.
    if (!m_shown || m_shown->answered || m_shown->step || !m_run) {
        return;
    }
    const auto* drill = std::get_if<DrillSession>(&m_run->session());
    if (drill == nullptr || drill->content() != DrillContent::single) {
        return;
    }
    const auto* listen = std::get_if<LearnItem::Listen>(&m_shown->item.value);
    if (listen == nullptr || listen->glyphs.size() != 1 || text.trimmed().isEmpty()) {
        return;
    }
    // Spaces and case are dropped so that the text can be compared with the prosign labels.
    QString compact;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact += c;
        }
    }
    compact = compact.toUpper();

    // The prefix loop goes over all labels before an exact match is tried, so a text that is one
    // whole label but also begins a longer one still waits.
    const std::vector<GlyphFace> faces = prosigns();
    for (const GlyphFace& face : faces) {
        // The first letters of a longer label: wait for the rest.
        if (compact.size() < face.label.size() && face.label.startsWith(compact)) {
            return;
        }
    }
    for (const GlyphFace& face : faces) {
        if (face.label == compact) {
            // The grader is given the glyph's key instead of the typed label; without a table
            // entry the raw text is graded.
            const std::optional<MorseGlyph> glyph = MorseTable::glyph(face.code);
            answer(glyph ? glyph->key() : text);
            return;
        }
    }
    answer(text);
}

// MARK: playing

void LearnController::send(const QString& text, const std::vector<QString>& labels,
                           GlyphDisplay display, bool listening) {
    // Each playback gets its own number, so the end of an earlier one cannot touch the item while
    // a newer one is playing.
    const std::uint64_t generation = ++m_playGeneration;
    if (m_shown) {
        Shown shown = *m_shown;
        shown.playing = true;
        if (listening) {
            shown.playbackEnd.reset(); // the answer time counts from the latest playback's end
        }
        setShown(std::move(shown));
    }
    const bool ok =
        m_instrument.play(text, m_settings.settings().instrument.timing, labels, display,
                          weakly([generation, listening](LearnController& self) {
                              self.playbackEnded(generation, listening);
                          }));
    // A playback that did not start gets no end time. For a listening one `playbackEnd` stays
    // empty, and the answer is then timed as 0.
    if (!ok && m_shown) {
        Shown shown = *m_shown;
        shown.playing = false;
        setShown(std::move(shown));
    }
}

void LearnController::playbackEnded(std::uint64_t generation, bool listening) {
    // If a replay raised the number from 4 to 5, the late end of playback 4 is dropped here.
    if (generation != m_playGeneration || !m_shown) {
        return;
    }
    Shown shown = *m_shown;
    shown.playing = false;
    if (listening) {
        shown.playbackEnd = m_clock();
    }
    setShown(std::move(shown));
    publish();
}

void LearnController::play(const LearnItem& item, GlyphDisplay display, bool listening) {
    send(item.text(), labels(item.glyphs()), display, listening);
}

void LearnController::playMeet(const LearnItem& item) {
    const auto* meet = std::get_if<LearnItem::Meet>(&item.value);
    if (meet == nullptr) {
        return;
    }
    // The key is repeated with spaces between and one label per repeat: three plays of K send "K K
    // K" with three labels.
    QStringList keys;
    std::vector<QString> printed;
    for (int k = 0; k < meet->plays; ++k) {
        keys.append(meet->glyph.key());
        printed.push_back(Course::label(meet->glyph));
    }
    send(keys.join(u' '), printed, GlyphDisplay::shown, false);
}

void LearnController::replay() {
    if (!m_shown) {
        return;
    }
    if (m_waiting) {
        cancelWaiting(); // replaying keeps the learner on the item
        publish();
    }
    // Copied because `send` replaces `m_shown` while the item is still in use.
    const LearnItem item = m_shown->item;
    if (std::holds_alternative<LearnItem::Meet>(item.value)) {
        playMeet(item);
    } else if (std::holds_alternative<LearnItem::Listen>(item.value)) {
        // Before the answer the glyphs are held back and the playback restarts the answer time;
        // afterwards they are shown and the time is left alone. The ear-only switch overrides the
        // display in both cases.
        const bool answered = m_shown->answered;
        GlyphDisplay display = answered ? GlyphDisplay::shown : GlyphDisplay::held;
        if (inRun() && m_practice.value().earOnly) {
            display = GlyphDisplay::earOnly;
        }
        play(item, display, !answered);
    } else {
        play(item, GlyphDisplay::shown, false);
    }
    publish();
}

void LearnController::showCode() {
    if (!m_shown) {
        return;
    }
    Shown shown = *m_shown;
    shown.showsCode = true;
    setShown(std::move(shown));
    // The item is still the same one, so `setShown` does not drop the pending advance; without
    // this call the card could leave while the code is being read.
    cancelWaiting();
    publish();
}

} // namespace kestrune
