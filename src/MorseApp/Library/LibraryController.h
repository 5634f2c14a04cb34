#pragma once

#include "MorseApp/Library/LibraryModel.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseCore/LibraryItem.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/Published.h"
#include "MorseCore/ShareSubject.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QClipboard;

namespace kestrune {

class AppNavigator;
class LibraryInstrument;
class LibraryStore;

// The logic of the Library place, between the Library store and the Library screen: turns the
// store's items and later-version files into rows and a detail, keeps the selection and the name
// being edited, replays an item's tape through the machine, deletes and brings items back, and
// copies an item's text or Morse. The store's changes reach the rows synchronously, inside the
// store operation that made them. Main thread only.
class LibraryController final : public QObject, public PlaceText {
    Q_OBJECT

public:
    // The name being edited: the item and the text as typed so far, not yet cleaned.
    struct NameDraft {
        QUuid id;
        QString text;

        friend bool operator==(const NameDraft&, const NameDraft&) = default;
    };

    // A letter of a tape with its code.
    struct LabelledCode {
        QString label;
        MorseCode code;

        friend bool operator==(const LabelledCode&, const LabelledCode&) = default;
    };

    // The most letters the detail's tape shows.
    static constexpr std::size_t faceLimit = 40;
    // Marks this short or shorter are too short to tell the unit of an untimed tape.
    static constexpr double shortestMark = 0.005;
    // The unit of an untimed tape without a usable mark.
    static constexpr double fallbackUnit = 0.06;

    // Builds the rows, follows the store and the navigator. `clipboard` is where the copy
    // actions put text; none means the application's.
    LibraryController(LibraryStore& store, LibraryInstrument& instrument, AppNavigator& navigator,
                      QClipboard* clipboard = nullptr, QObject* parent = nullptr);
    ~LibraryController() override;

    // What the Library shows; a view hears a new model only when it differs.
    const Published<LibraryModel>& model() const { return m_model; }
    // The name being edited, none between edits.
    const Published<std::optional<NameDraft>>& nameDraft() const { return m_nameDraft; }
    LibraryStore& store() const { return m_store; }

    // None clears the selection; the row already selected changes nothing.
    void select(std::optional<QUuid> id);
    // A draft for another item commits that one first.
    void editName(const QString& text, QUuid id);
    // Hands the pending name to the store, which ignores a blank or unchanged one.
    void commitRename();
    // Plays the selected item's tape at its recorded times.
    void replay();
    // Ends whatever the instrument sends.
    void stopReplay();
    // Moves the selected item to the trash and selects the row that took its place.
    void deleteSelected();
    // Brings back the last delete and selects it.
    void undoDelete();
    void copyText();
    void copyMorse();
    // What the Library shares: none without a readable item with marks.
    std::optional<ShareSubject> shareSubject() const;

    // The selected item's text and Morse; the Library clears nothing.
    QString copyableText() const override;
    QString copyableMorse() const override;
    bool canClear() const override { return false; }
    void clear() override {}

    // The Morse of an item: a message's text encoded, a transcript's from its tape.
    static QString morse(const LibraryItem& item);
    // What the user is told of a delete or an undo that failed.
    static std::optional<QString> problemText(std::optional<LibraryStore::Problem> problem);
    // The first faceLimit letters of a tape that have a code, a blank face with no code between
    // two words.
    static std::vector<GlyphFace> faces(const SessionTape& tape,
                                        const std::optional<MorseTiming>& timing);
    // The first `limit` letters of a tape, each with the code its label names, else the code its
    // marks make (empty when its marks lie outside the tape).
    static std::vector<LabelledCode>
    codes(const SessionTape& tape, const std::optional<MorseTiming>& timing, std::size_t limit);
    // The code a printed label names: prosigns, AR and BT, a table character; none for "?".
    static std::optional<MorseCode> labelCode(const QString& label);

private:
    // Publishes the model as `edit` leaves it, when that differs.
    void change(const std::function<void(LibraryModel&)>& edit);
    void rebuild();
    std::optional<LibraryDetail> detail(std::optional<QUuid> id) const;
    const LibraryItem* selectedItem() const;
    LibraryRow newerRow(QUuid id) const;
    void setNameDraft(std::optional<NameDraft> draft);
    QClipboard* clipboard() const;

    Published<LibraryModel> m_model{LibraryModel{}};
    Published<std::optional<NameDraft>> m_nameDraft{std::nullopt};
    QClipboard* m_clipboard;
    LibraryStore& m_store;
    LibraryInstrument& m_instrument;
    Subscription m_items;
    Subscription m_newer;
    Subscription m_place;
    // Counts replays started, so that an older replay's completion leaves a newer one alone.
    std::uint64_t m_replayGeneration = 0;
};

} // namespace kestrune
