/*
 * Holds the state of the Transcribe place and carries it between the input fields, the instrument,
 * the Library, the drafts and the settings. An edit is parsed or encoded and published as a new
 * TranscribeModel; m_words keeps the parsed Morse beside it, and playback, saving and copying work
 * from those words. The direction decides which of the two inputs play, clear, copy and typed keys
 * act on, while both inputs stay in the model. m_savedID ties repeated saves to one Library item,
 * and m_unsaved decides whether the Morse belongs in a draft. Callbacks that may outlive the
 * controller hold a QPointer to it.
 */
#include "MorseApp/Transcribe/TranscribeController.h"

#include "MorseApp/Transcribe/TranscribeInstrument.h"
#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Stores/DraftStore.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/LibraryItem.h"
#include "MorseCore/MorseWords.h"
#include "MorseCore/PlaybackScript.h"

#include <QGuiApplication>

#include <algorithm>

namespace kestrune {

namespace {

// Empties the slot before calling, so a cancel runs at most once even if the call comes back to
// the same slot.
void run(Cancel& cancel) {
    if (cancel) {
        Cancel taken = std::move(cancel);
        cancel = nullptr;
        taken();
    }
}

// A code without a glyph reads as "?", a character as its text, and another glyph as its key.
QString letterText(const PastedLetter& letter) {
    if (!letter.glyph) {
        return QStringLiteral("?");
    }
    if (letter.glyph->isCharacter()) {
        return letter.glyph->characterText();
    }
    return letter.glyph->key();
}

} // namespace

TranscribeController::TranscribeController(TranscribeInstrument& instrument,
                                           SettingsStore& settings, LibraryStore* library, Now now,
                                           Scheduler schedule, DraftStore* drafts, QObject* parent)
    : QObject(parent)
    , m_model(TranscribeModel{})
    , m_instrument(instrument)
    , m_settings(settings)
    , m_library(library)
    , m_drafts(drafts)
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(this)) {
    // Written straight into the model: setDirection would also store the value back in the
    // settings it has just come from.
    update([this](TranscribeModel& model) {
        model.direction = m_settings.settings().transcribeDirection;
    });
    if (!m_drafts) {
        return;
    }
    if (const std::optional<TranscribeDraft>& loaded = m_drafts->loaded().transcribe) {
        if (!loaded->morse.isEmpty()) {
            // Still unsaved: written back once after the debounce.
            edited(loaded->morse, TextRange{loaded->morse.size(), loaded->morse.size()});
        }
        // Unlike the Morse above, a restored message goes directly into the model, so by itself it
        // does not mark the drafts as changed.
        if (loaded->text && !loaded->text->isEmpty()) {
            update([&loaded](TranscribeModel& model) {
                model.message = MessageMorse::of(*loaded->text);
            });
        }
    }
    const QPointer<TranscribeController> self(this);
    m_drafting = m_drafts->provideTranscribe(
        [self]() -> std::optional<TranscribeDraft> { return self ? self->draft() : std::nullopt; });
}

TranscribeController::~TranscribeController() {
    // The draft provider is withdrawn first, then the timer that would reset the `saved` flag is
    // cancelled, so neither is left registered for a controller that is going away.
    m_drafting.reset();
    run(m_cancelSaved);
}

Subscription
TranscribeController::subscribe(std::function<void(const TranscribeModel&)> receiver) const {
    return m_model.subscribe(std::move(receiver));
}

// Changes a copy and publishes it once, so subscribers never see a model with only some of a
// change's fields set.
void TranscribeController::update(const std::function<void(TranscribeModel&)>& change) {
    TranscribeModel next = m_model.value();
    change(next);
    m_model.update(std::move(next));
}

void TranscribeController::attachField(MorseInputView* field) {
    m_field = field;
}

void TranscribeController::detachField(MorseInputView* field) {
    // Only the field that is still attached is let go: if a new view attaches before the old one
    // detaches, the new one stays.
    if (m_field == field) {
        m_field = nullptr;
    }
}

void TranscribeController::attachMessageField(MorseInputView* field) {
    m_messageField = field;
}

void TranscribeController::detachMessageField(MorseInputView* field) {
    if (m_messageField == field) {
        m_messageField = nullptr;
    }
}

void TranscribeController::edited(const QString& text, TextRange) {
    // Selection changes report the unchanged text too.
    if (text == model().morse) {
        return;
    }
    // Replaced before the model is published, so a subscriber that asks for the Morse or a tape
    // gets words that match the new text. Text that does not parse gives no words, yet is still
    // kept in the model as typed.
    m_words = PastedMorse::parse(text).value_or(Words{});
    TranscriptPieces transcript = pieces(m_words);
    if (model().saved) {
        run(m_cancelSaved);
    }
    update([&text, &transcript](TranscribeModel& model) {
        model.morse = text;
        model.transcript = std::move(transcript);
        model.saved = false;
    });
    // Only emptying the input lets go of the saved item. After other edits m_savedID stays, and
    // the next save writes to the same item again.
    if (text.isEmpty()) {
        // The next save makes a new item.
        m_savedID.reset();
    }
    m_unsaved = true;
    if (m_drafts) {
        m_drafts->changed(false);
    }
}

void TranscribeController::editedMessage(const QString& text) {
    // The field reports caret moves with the same text, which must neither encode the message
    // again nor mark the drafts as changed.
    if (text == model().message.text) {
        return;
    }
    MessageMorse message = MessageMorse::of(text);
    update([&message](TranscribeModel& model) { model.message = std::move(message); });
    if (m_drafts) {
        m_drafts->changed(false);
    }
}

void TranscribeController::setDirection(TranscribeDirection direction) {
    if (direction == model().direction) {
        return;
    }
    // Stopped while the old direction is still in the model, since the playback belongs to that
    // direction's input.
    if (model().playing) {
        // Its completion clears `playing`.
        m_instrument.stopPlaying();
    }
    update([direction](TranscribeModel& model) { model.direction = direction; });
    m_settings.modify(
        [direction](AppSettings& settings) { settings.transcribeDirection = direction; });
}

void TranscribeController::play() {
    const TranscribeModel& shown = model();
    if (shown.playing) {
        return;
    }
    const bool morseToText = shown.direction == TranscribeDirection::morseToText;
    // A message can hold text and still have nothing to play, so it is judged by its Morse and not
    // by being empty.
    if (morseToText ? shown.isEmpty() : !shown.message.hasMorse) {
        return;
    }
    // Each playback gets its own number, which its ending must match. If playback 1 reports its
    // end after playback 2 has begun, 1 differs from 2 and `playing` stays true.
    const std::uint64_t generation = ++m_playGeneration;
    // Set before the instrument is started, so that an ending reported from within that call is
    // not overwritten afterwards.
    update([](TranscribeModel& model) { model.playing = true; });
    const MorseTiming timing = m_settings.settings().instrument.timing;
    const QPointer<TranscribeController> self(this);
    const auto ended = [self, generation](bool) {
        if (self && self->m_playGeneration == generation) {
            self->update([](TranscribeModel& model) { model.playing = false; });
        }
    };
    const bool started =
        morseToText ? m_instrument.playTape(tape(timing), ended)
                    : m_instrument.playText(TextMorse::plain(shown.message.text), timing, ended);
    // A refused start may never call `ended`, so the flag is taken back here, unless a newer
    // playback has begun meanwhile.
    if (!started && m_playGeneration == generation) {
        update([](TranscribeModel& model) { model.playing = false; });
    }
}

void TranscribeController::stop() {
    m_instrument.stopPlaying();
}

// Builds the tape from the parsed codes, so spacing typed in the input matters only through the
// words and letters it was parsed into. Playback and saving both use this, each with the timing
// current at that moment.
SessionTape TranscribeController::tape(const MorseTiming& timing) const {
    std::vector<std::vector<MorseCode>> codes;
    codes.reserve(m_words.size());
    for (const PastedMorse::Word& word : m_words) {
        std::vector<MorseCode>& letters = codes.emplace_back();
        letters.reserve(word.size());
        for (const PastedLetter& letter : word) {
            letters.push_back(letter.code);
        }
    }
    const MorseTimeline timeline = Encoder::timeline(codes, timing);
    return SessionTape(timeline, PlaybackScript::tapeLabels(timeline));
}

std::optional<QUuid> TranscribeController::save() {
    if (!m_library || model().isEmpty()) {
        return std::nullopt;
    }
    const MorseTiming timing = m_settings.settings().instrument.timing;
    // A first save makes a new identifier; later saves reuse it until the input is emptied.
    const QUuid id = m_savedID.value_or(QUuid::createUuid());
    const auto& items = m_library->items();
    const auto existing =
        std::ranges::find_if(items, [&id](const LibraryItem& item) { return item.id == id; });
    // An item still in the Library keeps its name and creation date and takes only a new
    // modification date. If it is gone, the same identifier is saved with no name and both dates
    // set to now.
    const bool found = existing != items.end();
    const QDateTime date = m_now();
    m_library->save(LibraryItem(id, LibraryKind::transcript, LibrarySource::pasted,
                                found ? std::optional(existing->name) : std::nullopt,
                                model().text(), found ? existing->created : date, date,
                                tape(timing), timing));
    m_savedID = id;
    update([](TranscribeModel& model) { model.saved = true; });
    // Cleared before the drafts are settled, because draft() leaves the Morse out only once this
    // is false.
    m_unsaved = false;
    if (m_drafts) {
        // Nothing unsaved is left to keep.
        m_drafts->settle();
    }
    // A second save within the savedFor period cancels the first timer, which would otherwise
    // clear the flag too early for the second.
    run(m_cancelSaved);
    const QPointer<TranscribeController> self(this);
    m_cancelSaved = m_schedule(savedFor, [self] {
        if (self) {
            // The action has run, so its cancel is dropped and a later edit or save does not call
            // it.
            self->m_cancelSaved = nullptr;
            self->update([](TranscribeModel& model) { model.saved = false; });
        }
    });
    return id;
}

void TranscribeController::clear() {
    m_instrument.clear();
    if (model().direction == TranscribeDirection::morseToText) {
        if (m_field) {
            m_field->clearText();
        }
        // The field may already have reported the empty text, in which case this returns at once.
        // It is needed when no field is attached or a read-only one ignored the clear.
        edited(QString(), TextRange{});
    } else {
        if (m_messageField) {
            m_messageField->clearText();
        }
        editedMessage(QString());
    }
    if (m_drafts) {
        m_drafts->settle();
    }
}

bool TranscribeController::typeKey(const KeyEvent& event) {
    MorseInputView* field =
        model().direction == TranscribeDirection::morseToText ? m_field : m_messageField;
    // False when no field is attached for the direction, as when the field refuses the key, so the
    // caller can tell the key was not used.
    return field && field->typeKey(event);
}

void TranscribeController::copyText() {
    ClipboardText::copy(copyableText(), m_clipboard ? m_clipboard : QGuiApplication::clipboard());
}

void TranscribeController::copyMorse() {
    ClipboardText::copy(copyableMorse(), m_clipboard ? m_clipboard : QGuiApplication::clipboard());
}

QString TranscribeController::copyableText() const {
    return model().direction == TranscribeDirection::morseToText ? model().text()
                                                                 : model().message.text;
}

QString TranscribeController::copyableMorse() const {
    // Morse is written afresh from the parsed words and not copied as typed, whereas the message
    // already carries its own Morse text.
    return model().direction == TranscribeDirection::morseToText ? normalised(m_words)
                                                                 : model().message.ascii;
}

bool TranscribeController::canClear() const {
    const TranscribeModel& shown = model();
    const QString& input =
        shown.direction == TranscribeDirection::morseToText ? shown.morse : shown.message.text;
    // Clearing also reaches the instrument, so it stays available with an empty input while the
    // instrument has something to clear.
    return !input.isEmpty() || m_instrument.canClear();
}

// Both inputs are kept whichever direction is shown. With the Morse saved and a message typed, the
// draft holds an empty Morse and the message; with neither left there is no draft.
std::optional<TranscribeDraft> TranscribeController::draft() const {
    const TranscribeModel& shown = model();
    TranscribeDraft kept;
    // A Morse input saved to the Library is no draft.
    kept.morse = m_unsaved ? shown.morse : QString();
    if (!shown.message.text.isEmpty()) {
        kept.text = shown.message.text;
    }
    if (kept.morse.isEmpty() && !kept.text) {
        return std::nullopt;
    }
    return kept;
}

TranscriptPieces TranscribeController::pieces(const Words& words) {
    TranscriptPieces result;
    for (std::size_t w = 0; w < words.size(); ++w) {
        // Spaces go between words only: words of 2 and 3 letters give 2 + 1 + 3 = 6 pieces. An
        // unknown letter keeps its code beside the "?".
        if (w > 0) {
            result.push_back(TranscriptPiece::makeSpace(QStringLiteral(" ")));
        }
        for (const PastedLetter& letter : words[w]) {
            result.push_back(
                {letterText(letter),
                 letter.glyph ? TranscriptPiece::Kind::sure : TranscriptPiece::Kind::unknown,
                 letter.code});
        }
    }
    return result;
}

QString TranscribeController::normalised(const Words& words) {
    MorseWords morse;
    for (const PastedMorse::Word& word : words) {
        morse.breakWord();
        for (const PastedLetter& letter : word) {
            morse.add(letter.code);
        }
    }
    return morse.text();
}

} // namespace kestrune
