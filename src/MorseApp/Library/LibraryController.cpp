/*
 * Publishes the Library's rows, selection and detail as one model, with the store as their source.
 * A store change calls rebuild(), which reads both store lists afresh, and edits to the model go
 * out through change(). Delete and undo rely on that rebuild having run by the time the store call
 * returns. The pending name is held apart from the model and is committed before the selection
 * moves or when another place shows. The static functions near the end turn a tape into codes,
 * which faces() and morse() lay out as words.
 */
#include "MorseApp/Library/LibraryController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Library/LibraryInstrument.h"
#include "MorseApp/Kit/ClipboardText.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseCore/Graphemes.h"
#include "MorseCore/MorseTable.h"
#include "MorseCore/MorseWords.h"
#include "MorseCore/ShareTape.h"
#include "MorseCore/StoredFile.h"

#include <QDate>
#include <QGuiApplication>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

namespace kestrune {

namespace {

// Where a later-version file without a recorded date sorts: after every dated row.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Later created first; equal dates by the identifiers' upper-case text. Stable.
void sortRows(std::vector<LibraryRow>& rows) {
    struct Keyed {
        qint64 created;
        LibraryRow row;
    };
    // Holds the date as milliseconds beside its row, so the conversion is done once for a row and
    // not in each comparison.
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (LibraryRow& row : rows) {
        // The date is read before the row is moved from; a braced list is evaluated from left to
        // right.
        keyed.push_back({row.created.toMSecsSinceEpoch(), std::move(row)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.created != b.created) {
            return a.created > b.created;
        }
        // The tie-break makes the order of rows with equal dates independent of the order in which
        // the store lists them.
        return uuidTextBefore(a.row.id, b.row.id);
    });
    rows.clear();
    for (Keyed& entry : keyed) {
        rows.push_back(std::move(entry.row));
    }
}

} // namespace

LibraryController::LibraryController(LibraryStore& store, LibraryInstrument& instrument,
                                     AppNavigator& navigator, QClipboard* clipboard,
                                     QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_store(store)
    , m_instrument(instrument) {
    // Both lists are heard at once and then inside the store operation that changes them, so
    // the rows are rebuilt before a delete or an undo returns.
    m_items = m_store.followItems([this](const std::vector<LibraryItem>&) { rebuild(); });
    // Both callbacks ignore the list they are given and rebuild from the two lists in the store,
    // so it does not matter which of them is heard first.
    m_newer = m_store.followNewer([this](const std::vector<QUuid>&) { rebuild(); });
    // Another place showing ends a name edit by committing it. Coming to the Library with nothing
    // selected picks the top row, which is the newest; a selection already made is kept.
    m_place = navigator.subscribe([this](const Place& place) {
        if (place.kind != Place::Kind::library) {
            commitRename();
            return;
        }
        const LibraryModel& shown = m_model.value();
        if (!shown.selected && !shown.rows.empty()) {
            select(shown.rows.front().id);
        }
    });
}

LibraryController::~LibraryController() = default;

// Builds a row for a file whose content cannot be read here. A missing summary, name or date falls
// back on its own, and readable = false is what tells such a row from a real message, since its
// kind is a fixed filler.
LibraryRow LibraryController::newerRow(QUuid id) const {
    const std::optional<LibraryStore::NewerSummary> summary = m_store.newerSummary(id);
    LibraryRow row;
    row.id = id;
    row.name = summary && summary->name ? *summary->name : LibraryText::newer;
    row.kind = LibraryKind::message;
    row.created = summary && summary->created ? *summary->created : distantPast();
    row.readable = false;
    return row;
}

// Merges both store lists into one sorted set of rows and publishes them together with the
// selection, the detail and the undo state, so a listener does not see new rows beside an old
// detail.
void LibraryController::rebuild() {
    std::vector<LibraryRow> rows;
    rows.reserve(m_store.items().size() + m_store.newer().size());
    for (const LibraryItem& item : m_store.items()) {
        rows.push_back(LibraryRow{item.id, item.name, item.kind, item.created, item.text, true});
    }
    for (const QUuid& id : m_store.newer()) {
        rows.push_back(newerRow(id));
    }
    sortRows(rows);
    change([this, &rows](LibraryModel& model) {
        model.rows = std::move(rows);
        // A selection whose row has gone is dropped before the detail is made, so the detail
        // becomes none with it.
        if (model.selected && std::ranges::none_of(model.rows, [&model](const LibraryRow& row) {
                return row.id == *model.selected;
            })) {
            model.selected.reset();
        }
        // Made again even when the selection stays, because the item's name may be what changed.
        model.detail = detail(model.selected);
        model.canUndoDelete = m_store.canUndoDelete();
    });
}

// Edits a copy and hands it over whole, so several fields changed in one edit arrive as one
// update.
void LibraryController::change(const std::function<void(LibraryModel&)>& edit) {
    LibraryModel model = m_model.value();
    edit(model);
    m_model.update(std::move(model));
}

// Looks among the readable items first, then the later-version files. The latter give a detail
// with empty text and no faces, and an id found in neither list gives none.
std::optional<LibraryDetail> LibraryController::detail(std::optional<QUuid> id) const {
    if (!id) {
        return std::nullopt;
    }
    const std::vector<LibraryItem>& items = m_store.items();
    const auto item =
        std::ranges::find_if(items, [&id](const LibraryItem& entry) { return entry.id == *id; });
    if (item != items.end()) {
        return LibraryDetail{
            item->id,     item->name,    item->text, faces(item->tape, item->timing),
            item->source, item->created, true};
    }
    if (std::ranges::find(m_store.newer(), *id) != m_store.newer().end()) {
        const LibraryRow row = newerRow(*id);
        return LibraryDetail{row.id, row.name, {}, {}, LibrarySource::keyed, row.created, false};
    }
    return std::nullopt;
}

// Null without a selection and also for a later-version file, which is not among the store's
// items; replay, copy and share therefore do nothing for such a row. The pointer leads into the
// store's own list, so use it before anything changes that list.
const LibraryItem* LibraryController::selectedItem() const {
    const std::optional<QUuid>& selected = m_model.value().selected;
    if (!selected) {
        return nullptr;
    }
    for (const LibraryItem& item : m_store.items()) {
        if (item.id == *selected) {
            return &item;
        }
    }
    return nullptr;
}

void LibraryController::setNameDraft(std::optional<NameDraft> draft) {
    m_nameDraft.update(std::move(draft));
}

void LibraryController::select(std::optional<QUuid> id) {
    if (id == m_model.value().selected) {
        return;
    }
    // Committed before the selection moves, since the rename can make the store rebuild the model.
    // The early return above means that choosing the selected row again neither commits the name
    // nor stops a replay.
    commitRename();
    if (m_model.value().replaying) {
        // The replay's completion clears `replaying`.
        m_instrument.stopReplay();
    }
    // The selection and its detail change in one edit, so they are published as a pair.
    change([this, &id](LibraryModel& model) {
        model.selected = id;
        model.detail = detail(id);
    });
}

void LibraryController::editName(const QString& text, QUuid id) {
    if (m_nameDraft.value() && m_nameDraft.value()->id != id) {
        commitRename();
    }
    setNameDraft(NameDraft{id, text});
}

// Does nothing without a draft, so select(), editName() and the navigator's callback can call it
// without checking.
void LibraryController::commitRename() {
    if (!m_nameDraft.value()) {
        return;
    }
    // A copy, because the draft is still needed while the store works and is cleared right after.
    const NameDraft draft = *m_nameDraft.value();
    // Renamed while the draft still shows, so that the field never shows the old name between
    // the two (and the caret stays where it was).
    m_store.rename(draft.id, draft.text);
    setNameDraft(std::nullopt);
}

void LibraryController::replay() {
    if (m_model.value().replaying) {
        return;
    }
    const LibraryItem* item = selectedItem();
    if (!item || item->tape.isEmpty()) {
        return;
    }
    // Gives this replay its own number. If replay 1's completion arrives after replay 2 has
    // started, it holds 1 against a counter of 2 and leaves `replaying` set.
    const std::uint64_t generation = ++m_replayGeneration;
    // Set before the instrument is asked, so that a completion arriving inside the call is not
    // overwritten by a late true.
    change([](LibraryModel& model) { model.replaying = true; });
    // The completion can outlive the controller. The pointer turns null when the controller is
    // destroyed, and it is tested before the generation is read through it.
    const QPointer<LibraryController> self(this);
    const auto stopped = [](LibraryModel& model) { model.replaying = false; };
    const bool began = m_instrument.replay(item->tape, [self, generation, stopped](bool) {
        if (self && self->m_replayGeneration == generation) {
            self->change(stopped);
        }
    });
    // A replay that did not begin is cleared here, without waiting for a completion.
    if (!began) {
        change(stopped);
    }
}

// Leaves `replaying` alone; the completion given to replay() clears it.
void LibraryController::stopReplay() {
    m_instrument.stopReplay();
}

void LibraryController::deleteSelected() {
    const LibraryModel& shown = m_model.value();
    if (!shown.selected) {
        return;
    }
    // The id and the row's index are taken before the delete, because the store's change replaces
    // the rows they come from.
    const QUuid id = *shown.selected;
    const auto found =
        std::ranges::find_if(shown.rows, [&id](const LibraryRow& row) { return row.id == id; });
    const std::size_t index =
        found == shown.rows.end() ? 0 : static_cast<std::size_t>(found - shown.rows.begin());
    if (shown.replaying) {
        m_instrument.stopReplay();
    }
    // A failed delete keeps the rows and the selection, though a running replay has already been
    // stopped.
    if (!m_store.deleteItem(id)) {
        return;
    }
    // The store's change has rebuilt the rows and cleared the selection.
    const std::vector<LibraryRow>& rows = m_model.value().rows;
    std::optional<QUuid> next;
    // With rows A, B, C, deleting B (index 1) selects C, which has moved to index 1. Deleting C
    // (index 2) leaves two rows, so the last one, B, is selected. Deleting the only row leaves no
    // selection.
    if (index < rows.size()) {
        next = rows[index].id;
    } else if (!rows.empty()) {
        next = rows.back().id;
    }
    select(next);
    // Read again now that the delete has returned; rebuild() read it while the store was still in
    // the middle of the operation.
    change([this](LibraryModel& model) { model.canUndoDelete = m_store.canUndoDelete(); });
}

// The store reports only success, not which item came back, so the ids shown before are compared
// with the rows rebuilt during the call, and the first id that is new gets selected.
void LibraryController::undoDelete() {
    std::set<QUuid> before;
    for (const LibraryRow& row : m_model.value().rows) {
        before.insert(row.id);
    }
    if (!m_store.undoDelete()) {
        return;
    }
    change([this](LibraryModel& model) { model.canUndoDelete = m_store.canUndoDelete(); });
    for (const LibraryRow& row : m_model.value().rows) {
        if (!before.contains(row.id)) {
            select(row.id);
            return;
        }
    }
}

std::optional<QString>
LibraryController::problemText(std::optional<LibraryStore::Problem> problem) {
    if (!problem) {
        return std::nullopt;
    }
    switch (*problem) {
    case LibraryStore::Problem::notDeleted:
        return LibraryText::notDeleted;
    case LibraryStore::Problem::notBroughtBack:
        return LibraryText::notBroughtBack;
    }
    return std::nullopt;
}

QClipboard* LibraryController::clipboard() const {
    return m_clipboard ? m_clipboard : QGuiApplication::clipboard();
}

void LibraryController::copyText() {
    if (const LibraryItem* item = selectedItem()) {
        ClipboardText::copy(item->text, clipboard());
    }
}

void LibraryController::copyMorse() {
    if (const LibraryItem* item = selectedItem()) {
        ClipboardText::copy(morse(*item), clipboard());
    }
}

std::optional<ShareSubject> LibraryController::shareSubject() const {
    const LibraryItem* item = selectedItem();
    if (!item || item->tape.isEmpty()) {
        return std::nullopt;
    }
    return ShareSubject{item->name, item->text, ShareTape::item(*item)};
}

QString LibraryController::copyableText() const {
    const LibraryItem* item = selectedItem();
    return item ? item->text : QString();
}

QString LibraryController::copyableMorse() const {
    const LibraryItem* item = selectedItem();
    return item ? morse(*item) : QString();
}

// Names a code from the label alone, and gives none where codes() should go by the marks instead.
// The two-letter prosign names are tested first because the table lookup below takes single
// characters.
std::optional<MorseCode> LibraryController::labelCode(const QString& label) {
    if (label == u"SK" || label == u"<SK>") {
        return MorseTable::code(Prosign::sk);
    }
    if (label == u"HH" || label == u"<HH>") {
        return MorseTable::code(Prosign::error);
    }
    if (label == u"AR") {
        // AR has the same code as the plus sign, and BT below the same as the equals sign, so the
        // table's characters serve for both.
        return MorseTable::code(QStringLiteral("+"));
    }
    if (label == u"BT") {
        return MorseTable::code(QStringLiteral("="));
    }
    // Stops before the table lookup, which would otherwise take the label for a real question
    // mark; the letter's marks decide its code.
    if (label == u"?") {
        return std::nullopt;
    }
    // The boundaries include the start and the end, so two of them mean exactly one character as
    // the reader sees it, even if it takes several code units.
    if (graphemeBoundaries(label).size() == 2) {
        return MorseTable::code(label);
    }
    return std::nullopt;
}

std::vector<LibraryController::LabelledCode>
LibraryController::codes(const SessionTape& tape, const std::optional<MorseTiming>& timing,
                         std::size_t limit) {
    std::vector<LabelledCode> result;
    if (limit == 0) {
        return result;
    }
    double unit = fallbackUnit;
    if (timing) {
        // Seconds per unit under the standard word of 50 units: 20 words a minute gives 1.2 / 20 =
        // 0.06.
        unit = 1.2 / timing->wpm;
    } else {
        // Without a timing, the shortest usable mark is taken as one unit. Marks of 0.08, 0.24 and
        // 0.003 give 0.08, since 0.003 is not above shortestMark.
        std::optional<double> shortest;
        for (const SessionTape::Mark& mark : tape.marks) {
            if (mark.duration > shortestMark && (!shortest || mark.duration < *shortest)) {
                shortest = mark.duration;
            }
        }
        unit = shortest.value_or(fallbackUnit);
    }
    const std::size_t count = std::min(tape.letters.size(), limit);
    result.reserve(count);
    const auto markCount = static_cast<qsizetype>(tape.marks.size());
    for (std::size_t k = 0; k < count; ++k) {
        const SessionTape::Letter& letter = tape.letters[k];
        LabelledCode entry{letter.text, {}};
        if (const std::optional<MorseCode> named = labelCode(letter.text)) {
            entry.code = *named;
        } else if (letter.first >= 0 && letter.count > 0) {
            // Cut to the marks that exist: with 10 marks, a letter starting at 8 with a count of 4
            // takes marks 8 and 9. One starting past the end takes none and keeps an empty code.
            const qsizetype end = std::min(letter.first + letter.count, markCount);
            for (qsizetype m = letter.first; m < end; ++m) {
                const double duration = tape.marks[static_cast<std::size_t>(m)].duration;
                // Two units lie midway between a dit's one and a dah's three. With a unit of 0.08,
                // the limit is 0.16, so a mark of 0.24 is a dah and one of 0.1 a dit.
                entry.code.push_back(duration >= 2 * unit ? MorseSymbol::dah : MorseSymbol::dit);
            }
        }
        // Added even when its code is empty, so that entry k belongs to tape.letters[k]; faces()
        // and morse() look letters up by that index.
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<GlyphFace> LibraryController::faces(const SessionTape& tape,
                                                const std::optional<MorseTiming>& timing) {
    std::vector<GlyphFace> result;
    const std::unordered_set<qsizetype> starts(tape.wordStarts.begin(), tape.wordStarts.end());
    // The limit applies before letters without a code are dropped, so 40 letters of which 3 have
    // none give 37 faces, plus the gaps between words.
    std::vector<LabelledCode> entries = codes(tape, timing, faceLimit);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].code.empty()) {
            continue;
        }
        // A blank face with no code leaves a word's gap on the tape.
        if (!result.empty() && starts.contains(tape.letters[k].first)) {
            // Word starts are mark indices, compared with the letter's first mark. The test for an
            // empty result keeps a gap from opening the tape.
            result.push_back(GlyphFace{QStringLiteral(" "), {}});
        }
        result.push_back(GlyphFace{std::move(entries[k].label), std::move(entries[k].code)});
    }
    return result;
}

// A message is encoded from its text. Any other kind is read from its tape with the same codes()
// the detail uses, but without the limit on letters.
QString LibraryController::morse(const LibraryItem& item) {
    if (item.kind == LibraryKind::message) {
        return MorseWords::ofText(item.text);
    }
    MorseWords morse;
    const std::vector<LabelledCode> letters =
        codes(item.tape, item.timing, std::numeric_limits<std::size_t>::max());
    const std::unordered_set<qsizetype> starts(item.tape.wordStarts.begin(),
                                               item.tape.wordStarts.end());
    for (std::size_t k = 0; k < letters.size(); ++k) {
        if (letters[k].code.empty()) {
            continue;
        }
        if (starts.contains(item.tape.letters[k].first)) {
            // The break goes in before the letter's code, so it falls ahead of the word that this
            // letter starts.
            morse.breakWord();
        }
        morse.add(letters[k].code);
    }
    return morse.text();
}

} // namespace kestrune
