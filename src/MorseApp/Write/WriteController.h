#pragma once

#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseApp/Write/WriteModel.h"
#include "MorseApp/Stores/Drafts.h"
#include "MorseCore/Clock.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/Place.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/Published.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/ShareSubject.h"
#include "MorseCore/Subscription.h"
#include "MorseCore/TextEvent.h"
#include "MorseCore/TextRange.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QClipboard;

namespace kestrune {

class AppNavigator;
class DraftStore;
class WriteInstrument;
class LibraryStore;
class SettingsStore;

// The logic of the Write place. In Key mode the letters decoded from the user's keying enter the
// message; in Type mode the user types it and send() plays it through the machine, the part that
// sounds highlighted in the field. The controller publishes the place's model, keeps the
// instrument's key context in step with the mode, follows the speed and pitch settings, offers
// the message to the edit commands, saves it to the Library, and hands the unsent message to the
// drafts store. Built once at launch; main thread only. The instrument, the stores and the
// navigator outlive it.
class WriteController final : public QObject, public PlaceText {
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;

    // Seconds "Saved" and "Switched to Type" stay up.
    static constexpr double savedFor = 1.4;
    static constexpr double switchedFor = 4.0;
    // The pitch a value that is not finite becomes, and the pitch's range, in Hz.
    static constexpr double fallbackPitch = 600;
    static constexpr double minPitch = 400;
    static constexpr double maxPitch = 1000;
    // The speed of Copy Morse: only its glyphs are used.
    static constexpr double morseWPM = 20;

    // A tape to save with a message: the hand's own (no timing), or one encoded at a timing.
    struct SavingTape {
        SessionTape tape;
        std::optional<MorseTiming> timing;

        friend bool operator==(const SavingTape&, const SavingTape&) = default;
    };

    // Restores a loaded Write draft whose text is not empty and becomes the drafts' Write
    // provider. Without `now` the current time; without `schedule` precise one-shot timers.
    WriteController(WriteInstrument& instrument, SettingsStore& settings, LibraryStore* library,
                    AppNavigator& navigator, Now now = {}, Scheduler schedule = {},
                    DraftStore* drafts = nullptr, QObject* parent = nullptr);
    ~WriteController() override;

    const WriteModel& model() const { return m_model.value(); }
    // The current model at once, then every changed one.
    [[nodiscard]] Subscription subscribe(std::function<void(const WriteModel&)> receiver) const;

    // Where the copy actions put their text; the application's clipboard unless set.
    void setClipboard(QClipboard* clipboard) { m_clipboard = clipboard; }

    // The field on screen, or none; the view registers itself when shown.
    void attach(ComposeTextView* field);
    // Forgets the field only when it is that same view.
    void detach(ComposeTextView* field);
    ComposeTextView* field() const { return m_field; }
    TextRange selection() const { return m_selection; }

    void setMode(WriteMode mode);
    // Plays the message, or its selected part; nothing while sending or with nothing to send.
    void send();
    // Ends what the instrument sends; with nothing sending, lets the page catch up.
    void stop();
    void setPitch(double hz);
    void setSpeed(const MorseTiming& timing);
    void setFinish(const QString& id);
    // The field's report after every change and every finished selection change.
    void edited(const QString& text, TextRange selection);
    // A printable key in Key mode on the Write place: switches to Type mode so that the key is
    // typed. False elsewhere.
    bool typedInKeyMode();
    // Copies the message without its trailing blanks; the message's Morse.
    void copyText();
    void copyMorse();
    bool isSending() const { return m_sendingRanges.has_value(); }

    // PlaceText.
    QString copyableText() const override { return model().text; }
    QString copyableMorse() const override { return morse(model().text); }
    // Worked out once for each text: the Edit menu asks every time it opens.
    bool offersMorse() const override;
    bool canClear() const override;
    void clear() override;

    // Saves or updates the message in the Library; the item's id, or none when nothing was
    // saved.
    std::optional<QUuid> save();
    std::optional<SavingTape> tapeForSaving() const;
    std::optional<ShareSubject> shareSubject() const;

    // Dots and dashes of a message at 20 wpm: letters joined by " ", words by " / ";
    // characters without a code are left out.
    static QString morse(const QString& text);
    // "Sending " and the part in `range`, a prosign without its angle brackets.
    static QString spoken(TextRange range, const QString& text);
    // Without trailing white space and line breaks.
    static QString trailingTrimmed(const QString& text);
    // The hand tape of a message: none when typed; a restored draft's tape unchanged while its
    // text matches; else the keyed session tape when it spells the message, long pauses cut to
    // one word gap when the hand's unit is known. Pure; any thread.
    static std::optional<SessionTape>
    handTape(const QString& trimmedText, bool typed,
             const std::optional<std::pair<QString, SessionTape>>& restored,
             const SessionTape& session);

private:
    void placeChanged(const Place& place);
    void applyContext();
    void keyed(const TextEvent& event);
    void setText(const QString& text, bool keyed);
    void sounding(std::optional<int> index);
    void sendEnded();
    void handOver();
    void setSpoken(std::optional<QString> spoken);
    void restore(const WriteDraft& draft);
    std::optional<WriteDraftSource> draft() const;
    void update(const std::function<void(WriteModel&)>& change);

    Published<WriteModel> m_model;
    QClipboard* m_clipboard = nullptr;
    QPointer<ComposeTextView> m_field;
    TextRange m_selection;
    WriteInstrument& m_instrument;
    SettingsStore& m_settings;
    LibraryStore* m_library;
    AppNavigator& m_navigator;
    DraftStore* m_drafts;
    // Hands the drafts store this tab's draft while the controller lives.
    Subscription m_drafting;
    Now m_now;
    Scheduler m_schedule;
    ListenerToken m_listening;
    std::vector<Subscription> m_subscriptions;
    std::optional<Place> m_place;
    bool m_keyed = false;
    bool m_typed = false;
    bool m_unsaved = false;
    std::optional<std::pair<QString, SessionTape>> m_restored;
    std::optional<QUuid> m_savedID;
    Cancel m_cancelSaved;
    Cancel m_cancelSwitched;
    // One entry per character sent: its range in the message and its code. Present exactly
    // while a send runs.
    // The text offersMorse() last answered for, and its answer.
    mutable std::optional<std::pair<QString, bool>> m_offersMorse;
    std::optional<std::vector<std::pair<TextRange, MorseCode>>> m_sendingRanges;
    bool m_endHeard = false;
    bool m_awaitingEnd = false;
};

} // namespace kestrune
