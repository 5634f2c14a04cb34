#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"
#include "MorseApp/Stores/Drafts.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/TranscribeModel.h"
#include "MorseCore/Clock.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/PastedMorse.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/Published.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/Subscription.h"
#include "MorseCore/TextRange.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QClipboard;

namespace kestrune {

class DraftStore;
class TranscribeInstrument;
class LibraryStore;
class SettingsStore;

// The logic of the Transcribe place: dots and dashes typed or pasted into the Morse field become
// text, a typed message becomes Morse. Publishes the place's model, plays either result through
// the instrument, saves the Morse field's text to the Library as a transcript, keeps both inputs
// in the drafts file, keeps the chosen direction in the settings, types routed keys into the
// field of the direction shown and answers the edit commands. Built once at launch; main thread
// only. The instrument and the stores outlive it.
class TranscribeController final : public QObject, public PlaceText {
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;
    using Words = std::vector<PastedMorse::Word>;

    // Seconds "Saved" stays up.
    static constexpr double savedFor = 1.4;

    // Takes the direction from the settings, restores a loaded Transcribe draft and becomes the
    // drafts' Transcribe provider. Without `now` the current time; without `schedule` precise
    // one-shot timers.
    TranscribeController(TranscribeInstrument& instrument, SettingsStore& settings,
                         LibraryStore* library, Now now = {}, Scheduler schedule = {},
                         DraftStore* drafts = nullptr, QObject* parent = nullptr);
    ~TranscribeController() override;

    const TranscribeModel& model() const { return m_model.value(); }
    // The current model at once, then every changed one.
    [[nodiscard]] Subscription
    subscribe(std::function<void(const TranscribeModel&)> receiver) const;

    // Where the copy actions put their text; the application's clipboard unless set.
    void setClipboard(QClipboard* clipboard) { m_clipboard = clipboard; }

    // The fields on screen register themselves; forgetting one forgets only that same view.
    void attachField(MorseInputView* field);
    void detachField(MorseInputView* field);
    void attachMessageField(MorseInputView* field);
    void detachMessageField(MorseInputView* field);
    MorseInputView* field() const { return m_field; }
    MorseInputView* messageField() const { return m_messageField; }

    // The Morse field's report after every change and finished selection change.
    void edited(const QString& text, TextRange selection);
    // The message field's report.
    void editedMessage(const QString& text);
    void setDirection(TranscribeDirection direction);
    // Plays the result of the direction shown; nothing while playing or with nothing to play.
    void play();
    // Ends what the instrument sends.
    void stop();
    // Saves or updates the transcript in the Library; the item's id, or none when refused.
    std::optional<QUuid> save();
    // Types a routed key into the field of the direction shown; false with no field on screen.
    bool typeKey(const KeyEvent& event);
    // The Morse input's tape at `timing`.
    SessionTape tape(const MorseTiming& timing) const;
    void copyText();
    void copyMorse();

    // PlaceText.
    QString copyableText() const override;
    QString copyableMorse() const override;
    bool canClear() const override;
    void clear() override;

    // The shown pieces of a parse: a " " separator between words, a letter's character,
    // "<SK>", "<HH>" or "?" for a code that spells nothing.
    static TranscriptPieces pieces(const Words& words);
    // A parse in plain dots and dashes, letters split by " ", words by " / ".
    static QString normalised(const Words& words);

private:
    void update(const std::function<void(TranscribeModel&)>& change);
    std::optional<TranscribeDraft> draft() const;
    void endSaved();

    Published<TranscribeModel> m_model;
    QClipboard* m_clipboard = nullptr;
    QPointer<MorseInputView> m_field;
    QPointer<MorseInputView> m_messageField;
    TranscribeInstrument& m_instrument;
    SettingsStore& m_settings;
    LibraryStore* m_library;
    DraftStore* m_drafts;
    // Hands the drafts store this tab's draft while the controller lives.
    Subscription m_drafting;
    Now m_now;
    Scheduler m_schedule;
    bool m_unsaved = false;
    Words m_words;
    std::optional<QUuid> m_savedID;
    Cancel m_cancelSaved;
    std::uint64_t m_playGeneration = 0;
};

} // namespace kestrune
