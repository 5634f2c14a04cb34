/*
 * Holds the message being written and turns keying, typing, sending, saving and drafts into
 * changes of one published model. Keyed events reach the message through the attached field, or
 * straight in the model while there is none; typed edits arrive from the field through edited(),
 * and both ways end in setText(). Sending locks the field, plays the selection or the whole text,
 * and follows the sounding index to move the highlight until the instrument reports the end. Speed
 * and pitch are written to the settings and come back through the subscription. Two flags, keyed
 * and typed, decide which tape and source a save records.
 */
#include "MorseApp/Write/WriteController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Write/WriteInstrument.h"
#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/ComposeEdit.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/LibraryItem.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/MorseWords.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseCore/ShareTape.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

WriteModel initialModel(const AppSettings& settings) {
    WriteModel model;
    model.speed = settings.instrument.timing;
    model.pitch = settings.sound.pitch();
    return model;
}

// Takes the callback out and empties the slot before calling it, so that a call which comes back
// here finds nothing to run a second time. An empty slot is left alone, so callers need not check.
void run(Cancel& cancel) {
    if (cancel) {
        Cancel taken = std::move(cancel);
        cancel = nullptr;
        taken();
    }
}

} // namespace

// Fills the model first, then restores the draft, then follows the settings, the instrument and
// the navigator. The callbacks that may come late hold a QPointer and do nothing once the
// controller is gone.
WriteController::WriteController(WriteInstrument& instrument, SettingsStore& settings,
                                 LibraryStore* library, AppNavigator& navigator, Now now,
                                 Scheduler schedule, DraftStore* drafts, QObject* parent)
    : QObject(parent)
    , m_model(initialModel(settings.settings()))
    , m_instrument(instrument)
    , m_settings(settings)
    , m_library(library)
    , m_navigator(navigator)
    , m_drafts(drafts)
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(this)) {
    const QPointer<WriteController> self(this);
    if (m_drafts) {
        const std::optional<WriteDraft>& loaded = m_drafts->loaded().write;
        if (loaded && !loaded->text.isEmpty()) {
            restore(*loaded);
        }
        // Registered after the restore, so that draft() describes the restored message from the
        // first time it is asked.
        m_drafting = m_drafts->provideWrite([self]() -> std::optional<WriteDraftSource> {
            return self ? self->draft() : std::nullopt;
        });
    }
    m_subscriptions.push_back(m_settings.subscribe([this](const AppSettings& record) {
        update([&record](WriteModel& model) {
            model.speed = record.instrument.timing;
            model.pitch = record.sound.pitch();
        });
    }));
    update([this](WriteModel& model) { model.current = m_instrument.state().value().current; });
    m_subscriptions.push_back(m_instrument.state().subscribePart(
        [](const InstrumentState& state) { return state.current; },
        [this](const QString& current) {
            // During a send, `current` shows the code of the sounding glyph, set in sounding().
            // Changes skipped here are made up for in sendEnded(), which reads the instrument's
            // value again.
            if (!isSending()) {
                update([&current](WriteModel& model) { model.current = current; });
            }
        }));
    m_subscriptions.push_back(
        m_navigator.subscribe([this](const Place& place) { placeChanged(place); }));
    m_listening = m_instrument.listen([self](const TextEvent& event) {
        if (self) {
            self->keyed(event);
        }
    });
    m_subscriptions.push_back(m_instrument.followSounding([self](std::optional<int> index) {
        if (self) {
            self->sounding(index);
        }
    }));
}

// A QPointer to this object clears in QObject's destructor, after the members here are gone. The
// draft source and both timers are therefore let go first, while what their callbacks read still
// stands.
WriteController::~WriteController() {
    m_drafting.reset();
    run(m_cancelSaved);
    run(m_cancelSwitched);
}

Subscription WriteController::subscribe(std::function<void(const WriteModel&)> receiver) const {
    return m_model.subscribe(std::move(receiver));
}

// Changes a copy and hands it over whole, so that fields changed together are seen together.
// References into the old model should not be kept across a call.
void WriteController::update(const std::function<void(WriteModel&)>& change) {
    WriteModel next = m_model.value();
    change(next);
    m_model.update(std::move(next));
}

void WriteController::attach(ComposeTextView* field) {
    m_field = field;
    handOver();
}

// A view that detaches late, after another has attached, does not take the newer field away.
void WriteController::detach(ComposeTextView* field) {
    if (m_field == field) {
        m_field = nullptr;
    }
    handOver();
}

// Brings a newly attached field in line with a send already running: read-only, with the sounding
// part as its spoken value. It does not set the field's text.
void WriteController::handOver() {
    if (!m_field) {
        return;
    }
    m_field->setReadOnly(isSending());
    const WriteModel& shown = model();
    m_field->setSpokenSending(shown.sending ? std::optional(spoken(*shown.sending, shown.text))
                                            : std::nullopt);
}

void WriteController::setSpoken(std::optional<QString> spoken) {
    if (m_field) {
        m_field->setSpokenSending(std::move(spoken));
    }
}

// Also ends the "switched" notice, whichever way the mode changes. typedInKeyMode() depends on
// this order and raises the notice after calling here.
void WriteController::setMode(WriteMode mode) {
    if (mode == model().mode) {
        return;
    }
    update([mode](WriteModel& model) {
        model.mode = mode;
        model.switched = false;
    });
    run(m_cancelSwitched);
    applyContext();
    // The mode is part of the draft, so a change of mode alone has to reach the store.
    if (m_drafts) {
        m_drafts->changed(false);
    }
}

// Sets the key context while the write place is showing and leaves it alone elsewhere. A mode
// changed from another place takes effect on the next entry, through placeChanged().
void WriteController::applyContext() {
    if (!m_place || m_place->kind != Place::Kind::write) {
        return;
    }
    m_instrument.setKeyContext(model().mode == WriteMode::key ? KeyContext::compose
                                                              : KeyContext::answer);
}

void WriteController::placeChanged(const Place& place) {
    // A move from one write place to another is no entry: the hand tape goes on and the key
    // context stays.
    const bool entering =
        place.kind == Place::Kind::write && (!m_place || m_place->kind != Place::Kind::write);
    // Stored before applyContext(), which reads it to decide whether the context may be set.
    m_place = place;
    if (entering) {
        // The hand tape of a keyed message covers only what was keyed since.
        m_instrument.restartSession();
        applyContext();
    }
}

// Applies one event from the key; events during a send are dropped, since the ranges being sent
// point into the text as it stands.
void WriteController::keyed(const TextEvent& event) {
    if (isSending()) {
        return;
    }
    if (m_field) {
        // The field reports the edit back through edited(), marked as its own.
        if (!m_field->apply(event)) {
            return;
        }
    } else {
        // With no field there is no edited() to report back, so the same edit is worked out on the
        // model's text at the last known selection.
        const ComposeEdit::Result result = ComposeEdit::apply(event, model().text, m_selection);
        if (result.text == model().text) {
            return;
        }
        setText(result.text, true);
        m_selection = result.selection;
    }
    // Set after the edit, because setText() clears the flag when the text becomes empty. Word gaps
    // and erasures do not make a message keyed.
    if (event.kind == TextEvent::Kind::letter) {
        m_keyed = true;
    }
}

// Takes the field's report of its text and selection. An edit the field made itself counts as
// keyed, an undo or redo sets neither flag, and anything else that inserts text marks the message
// typed.
void WriteController::edited(const QString& text, TextRange selection) {
    if (text == model().text) {
        m_selection = selection;
        return;
    }
    if (isSending()) {
        return;
    }
    bool keyed = false;
    if (m_field && m_field->applying()) {
        keyed = true;
    } else if (!(m_field && m_field->undoing())) {
        // Deleting by typing does not make the message typed.
        if (!ComposeTextView::difference(model().text, text).second.isEmpty()) {
            m_typed = true;
        }
    }
    setText(text, keyed);
    m_selection = selection;
}

// The one way a changed text enters the model after the restore. The selection is not touched, so
// callers set it afterwards.
void WriteController::setText(const QString& text, bool keyed) {
    if (text == model().text) {
        return;
    }
    // Read before the update clears it; the timer that would lower the saved mark is needed no
    // longer once the text has changed.
    const bool wasSaved = model().saved;
    update([&text](WriteModel& model) {
        model.text = text;
        model.saved = false;
    });
    m_unsaved = true;
    if (m_drafts) {
        // A keyed change lets a pending write stand; a typed one restarts the short wait.
        m_drafts->changed(keyed);
    }
    if (wasSaved) {
        run(m_cancelSaved);
    }
    if (text.isEmpty()) {
        // The next save makes a new item.
        m_keyed = false;
        m_typed = false;
        m_savedID.reset();
    }
}

// Sends the selection if it holds at least one character and lies inside the text, otherwise the
// whole message.
void WriteController::send() {
    const QString& text = model().text;
    if (isSending() || text.isEmpty()) {
        return;
    }
    qsizetype base = 0;
    QString part = text;
    if (m_selection.length() >= 1 && m_selection.start >= 0 && m_selection.end <= text.size()) {
        // Glyph ranges count from the start of the part, so the base shifts them back to the
        // message. With "HI SOS" and 3 to 6 selected, the glyph at 0 to 1 of the part becomes 3 to
        // 4.
        base = m_selection.start;
        part = text.mid(m_selection.start, m_selection.length());
    }
    const MorseTiming timing = m_settings.settings().instrument.timing;
    const MorseTimeline timeline = Encoder::timeline(part, timing);
    const std::vector<TextRange> ranges = Encoder::glyphRanges(part);
    // Ranges and glyphs are paired by index. If their counts differ the highlight would fall on
    // the wrong letters, so nothing is sent.
    if (ranges.size() != timeline.glyphs.size()) {
        return;
    }
    std::vector<std::pair<TextRange, MorseCode>> sending;
    sending.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::optional<MorseGlyph>& glyph = timeline.glyphs[i].glyph;
        // A glyph without a code keeps its place with an empty one, so that later indexes still
        // match.
        std::optional<MorseCode> code = glyph ? MorseTable::code(*glyph) : std::nullopt;
        sending.emplace_back(TextRange{ranges[i].start + base, ranges[i].end + base},
                             code.value_or(MorseCode{}));
    }
    m_sendingRanges = std::move(sending);
    if (m_field) {
        m_field->setReadOnly(true);
    }
    const QPointer<WriteController> self(this);
    // A completed play and the sounding's end are reported separately, in either order. Whichever
    // comes second calls sendEnded(), so the last glyph is not cut short; a play that did not
    // complete ends at once.
    const bool started = m_instrument.play(part, timing, [self](bool completed) {
        if (!self || !self->isSending()) {
            return;
        }
        if (!completed || self->m_endHeard) {
            self->sendEnded();
        } else {
            self->m_awaitingEnd = true;
        }
    });
    // A value left from the previous send would let this one finish before its own end is heard.
    m_endHeard = false;
    m_awaitingEnd = false;
    // Nothing will report an end for a play that did not start, so the field is unlocked and the
    // ranges dropped here.
    if (!started) {
        sendEnded();
    }
}

// Clears no sending state itself: the completion handler given to play() does that when it is told
// that playing did not complete.
void WriteController::stop() {
    m_instrument.stopPlaying();
}

// Follows the glyph being heard. An index within the ranges moves the highlight, the spoken text
// and the code; no index means the sound has ended; an index outside the ranges just removes the
// highlight.
void WriteController::sounding(std::optional<int> index) {
    if (!isSending()) {
        return;
    }
    const auto& ranges = *m_sendingRanges;
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < ranges.size()) {
        const auto& [range, code] = ranges[static_cast<std::size_t>(*index)];
        setSpoken(spoken(range, model().text));
        update([&range, &code](WriteModel& model) {
            model.sending = range;
            model.current = MorseString::of(code);
        });
        return;
    }
    if (!index) {
        if (m_awaitingEnd) {
            sendEnded();
            return;
        }
        m_endHeard = true;
    }
    setSpoken(std::nullopt);
    update([](WriteModel& model) { model.sending.reset(); });
}

// Undoes what send() set up, for a finished, stopped or refused play alike. The ranges go before
// the model is updated, so that receivers of the update do not find them still there.
void WriteController::sendEnded() {
    m_sendingRanges.reset();
    m_awaitingEnd = false;
    setSpoken(std::nullopt);
    update([this](WriteModel& model) {
        model.sending.reset();
        model.current = m_instrument.state().value().current;
    });
    if (m_field) {
        m_field->setReadOnly(false);
    }
}

// Switches to typing when text is typed in key mode, and shows a notice of it for `switchedFor`.
// Returns false, changing nothing, in type mode or away from the write place.
bool WriteController::typedInKeyMode() {
    if (model().mode != WriteMode::key || !m_place || m_place->kind != Place::Kind::write) {
        return false;
    }
    // The letter being keyed is dropped: the user has moved on to typing.
    m_instrument.cancelPress();
    setMode(WriteMode::type);
    update([](WriteModel& model) { model.switched = true; });
    run(m_cancelSwitched);
    const QPointer<WriteController> self(this);
    m_cancelSwitched = m_schedule(switchedFor, [self] {
        if (self) {
            // The timer has fired, so its canceller is dropped and not called later.
            self->m_cancelSwitched = nullptr;
            self->update([](WriteModel& model) { model.switched = false; });
        }
    });
    return true;
}

void WriteController::setPitch(double hz) {
    // std::clamp would let a NaN through, so a value that is not finite becomes the fallback and
    // does not reach the settings.
    const double pitch = std::isfinite(hz) ? std::clamp(hz, minPitch, maxPitch) : fallbackPitch;
    m_settings.modify([pitch](AppSettings& settings) { settings.sound.setPitch(pitch); });
}

// The model's speed follows through the settings subscription. A send under way keeps the timing
// it was started with.
void WriteController::setSpeed(const MorseTiming& timing) {
    const MorseTiming playable = AppSettings::playable(timing);
    m_settings.modify(
        [&playable](AppSettings& settings) { settings.instrument.timing = playable; });
}

void WriteController::setFinish(const QString& id) {
    m_settings.modify([&id](AppSettings& settings) { settings.finish = id; });
}

void WriteController::copyText() {
    ClipboardText::copy(trailingTrimmed(model().text),
                        m_clipboard ? m_clipboard : QGuiApplication::clipboard());
}

void WriteController::copyMorse() {
    ClipboardText::copy(morse(model().text),
                        m_clipboard ? m_clipboard : QGuiApplication::clipboard());
}

bool WriteController::offersMorse() const {
    const QString& text = model().text;
    // Encoding the whole message is costly to repeat, so the answer is kept together with the text
    // it was worked out for; a different text makes it stale by itself.
    if (!m_offersMorse || m_offersMorse->first != text) {
        m_offersMorse = {text, hasMarks(morse(text))};
    }
    return m_offersMorse->second;
}

bool WriteController::canClear() const {
    return !model().text.isEmpty() || m_instrument.canClear();
}

void WriteController::clear() {
    m_instrument.clear();
    if (m_field && !m_field->text().isEmpty()) {
        // One undoable edit, so that Undo brings the message back.
        m_field->replace(TextRange{0, m_field->text().size()}, QString());
    }
    // With a field, its report has usually emptied the model by now and this returns early.
    // Without one, this is what clears the message.
    setText(QString(), false);
    m_selection = TextRange{};
    if (m_drafts) {
        m_drafts->settle();
    }
}

// Picks the tape of the user's own keying, if it still matches the text. Typing rules it out; a
// restored tape comes before the session's, and each must spell exactly the trimmed text. It works
// from its arguments alone, which lets the drafts thread call it.
std::optional<SessionTape>
WriteController::handTape(const QString& trimmedText, bool typed,
                          const std::optional<std::pair<QString, SessionTape>>& restored,
                          const SessionTape& session) {
    if (typed) {
        return std::nullopt;
    }
    if (restored && restored->first == trimmedText) {
        return restored->second;
    }
    if (!session.isEmpty() && ShareTape::text(session) == trimmedText) {
        // Silences longer than one and a half word gaps (and a second) become one word gap.
        return session.pausesShortened();
    }
    return std::nullopt;
}

// Gives the hand tape without a timing, or else a tape encoded at the set speed along with that
// timing. A message of nothing but spaces gives none.
std::optional<WriteController::SavingTape> WriteController::tapeForSaving() const {
    const QString text = trailingTrimmed(model().text);
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    if (std::optional<SessionTape> hand =
            handTape(text, m_typed, m_restored, m_instrument.sessionTape())) {
        return SavingTape{*std::move(hand), std::nullopt};
    }
    const MorseTiming timing = m_settings.settings().instrument.timing;
    const MorseTimeline timeline = Encoder::timeline(text, timing);
    return SavingTape{SessionTape(timeline, PlaybackScript::tapeLabels(timeline)), timing};
}

std::optional<QUuid> WriteController::save() {
    const QString text = trailingTrimmed(model().text);
    if (!m_library) {
        return std::nullopt;
    }
    std::optional<SavingTape> tape = tapeForSaving();
    if (!tape) {
        return std::nullopt;
    }
    // A message with neither flag set counts as keyed.
    const LibrarySource source = m_keyed && m_typed ? LibrarySource::mixed
                                 : m_typed          ? LibrarySource::typed
                                                    : LibrarySource::keyed;
    // Saving again updates the same item until the text has been emptied.
    const QUuid id = m_savedID.value_or(QUuid::createUuid());
    const auto& items = m_library->items();
    const auto existing = std::find_if(items.begin(), items.end(),
                                       [&id](const LibraryItem& item) { return item.id == id; });
    const QDateTime date = m_now();
    const bool found = existing != items.end();
    // An item found again keeps its name and creation date. If it has gone from the library, it is
    // made anew under the same id, unnamed and created now.
    LibraryItem item(id, LibraryKind::message, source,
                     found ? std::optional(existing->name) : std::nullopt, text,
                     found ? existing->created : date, date, std::move(tape->tape), tape->timing);
    m_library->save(item);
    m_savedID = id;
    update([](WriteModel& model) { model.saved = true; });
    // Cleared before settle(), so that draft() has nothing more to offer for this text.
    m_unsaved = false;
    if (m_drafts) {
        // Written at once: nothing unsaved is left to keep.
        m_drafts->settle();
    }
    run(m_cancelSaved);
    const QPointer<WriteController> self(this);
    // The saved mark is a passing notice: when it lapses, `m_unsaved` stays false and the message
    // is still saved.
    m_cancelSaved = m_schedule(savedFor, [self] {
        if (self) {
            self->m_cancelSaved = nullptr;
            self->update([](WriteModel& model) { model.saved = false; });
        }
    });
    return id;
}

// Uses the same tape a save would, but stores nothing and leaves the saved state alone.
std::optional<ShareSubject> WriteController::shareSubject() const {
    const QString text = trailingTrimmed(model().text);
    std::optional<SavingTape> tape = tapeForSaving();
    if (!tape) {
        return std::nullopt;
    }
    return ShareSubject{LibraryItem::defaultName(text, LibraryKind::message), text,
                        std::move(tape->tape)};
}

std::optional<WriteDraftSource> WriteController::draft() const {
    const WriteModel& shown = model();
    if (!m_unsaved || shown.text.isEmpty()) {
        return std::nullopt;
    }
    WriteDraftSource source;
    source.text = shown.text;
    // restore() compares with "type" and reads any other string as key mode, so the two must
    // change together.
    source.mode = shown.mode == WriteMode::type ? QStringLiteral("type") : QStringLiteral("key");
    source.keyed = m_keyed;
    source.typed = m_typed;
    // Copies taken now: the drafts thread reads no live state.
    source.tape = [text = trailingTrimmed(shown.text), typed = m_typed, restored = m_restored,
                   session = m_instrument.sessionTape()] {
        return handTape(text, typed, restored, session);
    };
    return source;
}

// Sets the members directly, not through setText(), which would report a change to the draft store
// while the draft is just being read.
void WriteController::restore(const WriteDraft& draft) {
    update([&draft](WriteModel& model) {
        model.text = draft.text;
        model.mode = draft.mode == QStringLiteral("type") ? WriteMode::type : WriteMode::key;
    });
    m_keyed = draft.keyed;
    m_typed = draft.typed;
    m_selection = TextRange{draft.text.size(), draft.text.size()};
    // Still a draft until it is saved.
    m_unsaved = true;
    if (draft.tape) {
        // Kept under the trimmed text, the form handTape() compares with; once the message
        // differs, the tape no longer applies.
        m_restored.emplace(trailingTrimmed(draft.text), *draft.tape);
    }
}

// The speed serves to build the timeline; no duration is read here. Glyphs without a code are left
// out.
QString WriteController::morse(const QString& text) {
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(morseWPM));
    MorseWords morse;
    for (const TimedGlyph& timed : timeline.glyphs) {
        if (!timed.glyph) {
            continue;
        }
        const std::optional<MorseCode> code = MorseTable::code(*timed.glyph);
        if (!code) {
            continue;
        }
        if (timed.wordStart) {
            morse.breakWord();
        }
        morse.add(*code);
    }
    return morse.text();
}

// Angle brackets around a whole part are dropped, so "<SK>" is heard as "Sending SK". A range
// outside the text gives the opening word alone.
QString WriteController::spoken(TextRange range, const QString& text) {
    const QString sending = QStringLiteral("Sending ");
    if (range.start < 0 || range.end < range.start || range.end > text.size()) {
        return sending;
    }
    QString part = text.mid(range.start, range.length());
    if (part.size() >= 3 && part.startsWith(QLatin1Char('<')) && part.endsWith(QLatin1Char('>'))) {
        part = part.mid(1, part.size() - 2);
    }
    return sending + part;
}

// Cuts spaces at the end and keeps those at the start: "SOS" with two spaces after it goes from
// length 5 to 3. Text of nothing but spaces becomes empty.
QString WriteController::trailingTrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) {
        --end;
    }
    return text.left(end);
}

} // namespace kestrune
