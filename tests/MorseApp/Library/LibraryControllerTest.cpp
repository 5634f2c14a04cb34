/*
 * Drives the Library's controller over files on disk and checks the model it publishes, the
 * clipboard, the trash and the sound calls. Fixture tests write item files, call start() to build
 * a store and a controller that read them, then act through the controller or the navigator. Time
 * moves only when a test advances the scheduler, which is how replays run out and delayed writes
 * reach the disk. The last group needs no fixture: it calls static functions that turn tapes,
 * labels and items into Morse codes and faces.
 */
#include "MorseApp/Library/LibraryController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Shell/ControllerLibraryInstrument.h"
#include "MorseApp/Stores/LibraryStore.h"
#include "MorseApp/Support/InstrumentRig.h"
#include "MorseApp/Support/StoreTestSupport.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/MorseTable.h"
#include "Support/LibraryItemPrinters.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::readBytes;
using test::writeBytes;

// The number becomes four hex digits, so idOf(1) starts with ABCD0001. Identifiers therefore sort
// in the order of their numbers, which the test of rows with equal dates depends on.
QUuid idOf(int n) {
    // Letters in every identifier, so that its upper- and lower-case names differ.
    return QUuid::fromString(QStringLiteral("ABCD%1-0000-4000-8000-0000000000AB")
                                 .arg(QString::number(n, 16).toUpper(), 4, QLatin1Char('0')));
}

// QUuid::toString() gives lower-case letters, so they are raised here to match the names the store
// uses for its files.
QString fileName(QUuid id) {
    return id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

// Tests give small offsets from one fixed instant in UTC, so neither the real date nor the local
// time zone affects the order of rows.
QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

// A machine tape of `text` at 20 WPM, one letter per glyph.
SessionTape tapeOf(const QString& text) {
    // At 20 WPM a dit lasts 1.2 / 20 = 0.06 s, the figure behind the replay lengths in the tests
    // below.
    return SessionTape(Encoder::timeline(text, MorseTiming(20)), {});
}

// Tape and text are independent arguments with matching defaults. A test that replaces one and
// cares about the other must pass both.
LibraryItem itemOf(QUuid id, const QString& name, QDateTime created,
                   LibraryKind kind = LibraryKind::message, SessionTape tape = tapeOf("SOS"),
                   QString text = QStringLiteral("SOS")) {
    return LibraryItem(id, kind, LibrarySource::typed, name, std::move(text), created, std::nullopt,
                       std::move(tape), MorseTiming(20));
}

std::vector<QUuid> rowIds(const LibraryModel& model) {
    std::vector<QUuid> ids;
    for (const LibraryRow& row : model.rows) {
        ids.push_back(row.id);
    }
    return ids;
}

// The Library controller over a real store in a temporary folder and a real instrument, both on
// virtual time. Files are written before the store reads the folder, as another start would.
class LibraryControllerTest : public ::testing::Test {
protected:
    // Some tests call this again by hand for each pass of a loop. The temporary folder stays the
    // same, so files from an earlier pass remain until the test removes them.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(library()));
    }

    QString library() const { return m_dir.filePath(QStringLiteral("Library")); }
    QString trashFolder() const { return m_dir.filePath(QStringLiteral("Trash")); }

    // A failed ASSERT in a helper returns from the helper alone: the test is marked as failed but
    // goes on running.
    void writeItem(const LibraryItem& item) {
        ASSERT_TRUE(writeBytes(library() + '/' + fileName(item.id), LibraryStore::encode(item)));
    }

    void start() {
        // The controller holds a reference to the store, so it must go before the store is
        // replaced.
        m_controller.reset();
        // The last argument is the store's clock. It stands still at at(1000), so the modified
        // time of a rename can be compared exactly.
        m_store = std::make_unique<LibraryStore>(m_dir.path(), LibraryStore::trash(trashFolder()),
                                                 rig.scheduler.scheduler(), AtomicFile::write,
                                                 [] { return at(1000); });
        m_controller = std::make_unique<LibraryController>(*m_store, seam, navigator,
                                                           QGuiApplication::clipboard());
    }

    LibraryController& controller() { return *m_controller; }
    LibraryStore& store() { return *m_store; }
    // Returns a reference into the current controller, so it must not be kept across start().
    const LibraryModel& model() { return m_controller->model().value(); }

    // Each member below is built on one above it, so their order matters. The private members come
    // last and are destroyed first: the controller, then the store, then the folder.
    test::InstrumentRig rig;
    ControllerLibraryInstrument seam{rig.controller};
    ControllerNavigation navigation{rig.controller};
    AppNavigator navigator{navigation, Place::makeHome()};

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LibraryStore> m_store;
    std::unique_ptr<LibraryController> m_controller;
};

TEST_F(LibraryControllerTest, RowsAreNewestFirstWithEqualDatesByIdAndUndatedNewerFilesLast) {
    // Written in neither date nor identifier order, so the expected order can come only from
    // sorting. Items 1 and 2 share a date and fall back to their identifiers.
    writeItem(itemOf(idOf(3), "third", at(10)));
    writeItem(itemOf(idOf(1), "first", at(20)));
    writeItem(itemOf(idOf(2), "second", at(20)));
    // This file has neither a name nor a date: it gets the stock name and sorts last. Item 5 has
    // both, and its date in 2020 puts it below the three items, which are dated from late 2023.
    ASSERT_TRUE(writeBytes(library() + '/' + fileName(idOf(4)),
                           QByteArray(R"({"version": 2, "text": "later"})")));
    ASSERT_TRUE(writeBytes(
        library() + '/' + fileName(idOf(5)),
        QByteArray(R"({"version": 3, "name": "Hi", "created": "2020-01-01T00:00:00Z"})")));
    start();

    EXPECT_EQ(rowIds(model()), (std::vector<QUuid>{idOf(1), idOf(2), idOf(3), idOf(5), idOf(4)}));
    const LibraryRow& undated = model().rows.back();
    EXPECT_EQ(undated.name, LibraryText::newer);
    EXPECT_FALSE(undated.readable);
    // The file does contain a text, but nothing from an unreadable version is shown as a preview.
    EXPECT_TRUE(undated.preview.isEmpty());
    EXPECT_EQ(model().rows[3].name, "Hi");
    EXPECT_EQ(model().rows[0].preview, "SOS");
    EXPECT_FALSE(model().selected);
}

TEST_F(LibraryControllerTest, ANewerFileShowsAnEmptyDetailAndOffersNothingButDelete) {
    ASSERT_TRUE(writeBytes(library() + '/' + fileName(idOf(4)), QByteArray(R"({"version": 2})")));
    start();
    // A known value on the clipboard, so that a copy that should do nothing can be told from one
    // that writes an empty text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    controller().select(idOf(4));
    ASSERT_TRUE(model().detail);
    EXPECT_FALSE(model().detail->readable);
    EXPECT_TRUE(model().detail->text.isEmpty());
    EXPECT_TRUE(model().detail->faces.empty());
    // The source cannot be read from such a file, so the detail falls back to keyed.
    EXPECT_EQ(model().detail->source, LibrarySource::keyed);

    controller().replay();
    EXPECT_FALSE(model().replaying);
    EXPECT_FALSE(rig.controller.sender().isSending());
    controller().copyText();
    controller().copyMorse();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_FALSE(controller().shareSubject());
    EXPECT_EQ(controller().copyableText(), "");

    // It can be deleted, and comes back in its place.
    controller().deleteSelected();
    EXPECT_TRUE(model().rows.empty());
    // The file goes to the trash under its own name, even though its contents could not be read.
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + '/' + fileName(idOf(4))));
    controller().undoDelete();
    EXPECT_EQ(rowIds(model()), std::vector<QUuid>{idOf(4)});
    EXPECT_EQ(model().selected, idOf(4));
}

// The selection stays at the same position in the list. Deleting 2 from 1, 2, 3 selects 3, which
// moves up; deleting the last row selects the one before it; deleting the only row selects
// nothing.
TEST_F(LibraryControllerTest, DeletingSelectsTheRowThatTookItsPlace) {
    struct Case {
        int deleted;
        std::optional<int> selectedAfter;
        int count;
    };
    // Three rows, newest first: 1, 2, 3.
    const std::vector<Case> cases{{2, 3, 3}, {3, 2, 3}, {1, 2, 3}, {1, std::nullopt, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        SetUp();
        for (int n = 1; n <= c.count; ++n) {
            // A higher number gives an earlier date, so row 1 is the newest: 99, 98 and 97 seconds
            // after the base.
            writeItem(itemOf(idOf(n), QString::number(n), at(100 - n)));
        }
        start();
        controller().select(idOf(c.deleted));
        controller().deleteSelected();
        EXPECT_EQ(model().selected,
                  c.selectedAfter ? std::optional(idOf(*c.selectedAfter)) : std::nullopt);
        EXPECT_TRUE(model().canUndoDelete);
        EXPECT_FALSE(QFileInfo::exists(library() + '/' + fileName(idOf(c.deleted))));

        // Undo selects the row that came back, wherever it sorts, and is offered once.
        controller().select(std::nullopt);
        controller().undoDelete();
        EXPECT_EQ(model().selected, idOf(c.deleted));
        EXPECT_EQ(model().rows.size(), static_cast<std::size_t>(c.count));
        EXPECT_FALSE(model().canUndoDelete);
        EXPECT_TRUE(QFileInfo::exists(library() + '/' + fileName(idOf(c.deleted))));
        // The deletion has already been undone, so this call must neither add a row nor remove
        // one.
        controller().undoDelete();
        EXPECT_EQ(model().rows.size(), static_cast<std::size_t>(c.count));
        for (int n = 1; n <= c.count; ++n) {
            // All passes share one folder, so files left here would show up as extra rows when the
            // next pass starts.
            QFile::remove(library() + '/' + fileName(idOf(n)));
        }
    }
}

TEST_F(LibraryControllerTest, AFailedUndoKeepsTheListAndStillOffersUndo) {
    writeItem(itemOf(idOf(1), "one", at(1)));
    start();
    controller().select(idOf(1));
    controller().deleteSelected();
    // Something else now sits where the item was: it is never written over.
    ASSERT_TRUE(writeBytes(library() + '/' + fileName(idOf(1)), QByteArray("other")));
    controller().undoDelete();
    EXPECT_TRUE(model().rows.empty());
    // A failed undo must not use up the offer, because the item now exists only in the trash.
    EXPECT_TRUE(model().canUndoDelete);
    EXPECT_EQ(readBytes(library() + '/' + fileName(idOf(1))), QByteArray("other"));
}

TEST_F(LibraryControllerTest, ANameIsCommittedBySelectingAnotherRowOrLeavingThePlace) {
    writeItem(itemOf(idOf(1), "one", at(2)));
    writeItem(itemOf(idOf(2), "two", at(1)));
    start();
    controller().select(idOf(1));
    // The draft keeps the spaces exactly as typed; they are trimmed when the name is committed.
    controller().editName(QStringLiteral("  renamed  "), idOf(1));
    ASSERT_TRUE(controller().nameDraft().value());
    EXPECT_EQ(controller().nameDraft().value()->text, "  renamed  ");

    // Selecting the row already selected commits nothing.
    controller().select(idOf(1));
    EXPECT_EQ(model().rows[0].name, "one");

    controller().select(idOf(2));
    EXPECT_FALSE(controller().nameDraft().value());
    EXPECT_EQ(model().rows[0].name, "renamed");
    // The rename stamps the item with the store's clock, not with the date it was created.
    EXPECT_EQ(store().items()[0].modified, at(1000));

    // The Library is entered first, so that going home really leaves it and commits the draft.
    navigator.go(Place::makeLibrary());
    controller().editName(QStringLiteral("second"), idOf(2));
    navigator.go(Place::makeHome());
    // The model shows the new name at once, before anything has been written to the file.
    EXPECT_EQ(model().rows[1].name, "second");

    // The rename reaches the file after the quiet period.
    rig.scheduler.advance(LibraryStore::debounce + 0.01);
    const auto json =
        nlohmann::json::parse(readBytes(library() + '/' + fileName(idOf(2))).toStdString());
    EXPECT_EQ(json["name"], "second");
}

TEST_F(LibraryControllerTest, BlankAndOverlongNamesAreCleanedByTheStore) {
    writeItem(itemOf(idOf(1), "one", at(1)));
    start();
    controller().select(idOf(1));
    struct Case {
        QString typed;
        QString stored;
    };
    // The cases run in turn on the same item, so the blank ones must come first: they keep the
    // current name, which is still "one". In the last case the cut at 80 characters leaves 79
    // letters and a space, and the space is then trimmed, giving 79.
    const std::vector<Case> cases{
        {QString(), QStringLiteral("one")},
        {QStringLiteral("   \n "), QStringLiteral("one")},
        {QString(500, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
        {QString(79, QLatin1Char('y')) + QStringLiteral(" ") + QString(420, QLatin1Char('z')),
         QString(79, QLatin1Char('y'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        controller().editName(c.typed, idOf(1));
        controller().commitRename();
        EXPECT_EQ(model().rows[0].name, c.stored);
        EXPECT_EQ(model().detail->name, c.stored);
    }
}

TEST_F(LibraryControllerTest, AReplayPlaysTheTapeAndEndsWhenItHasPlayedOut) {
    writeItem(itemOf(idOf(1), "one", at(1)));
    start();
    controller().select(idOf(1));
    // Drops earlier sound calls, so that the first one recorded belongs to this replay.
    rig.sound->clear();
    controller().replay();
    EXPECT_TRUE(model().replaying);
    EXPECT_TRUE(rig.controller.sender().isSending());
    // SOS is 27 units long, about 1.62 s, so half a second in the replay is still under way. The
    // further ten seconds below take it well past its end.
    rig.scheduler.advance(0.5);
    ASSERT_FALSE(rig.sound->calls().empty());
    EXPECT_EQ(rig.sound->calls().front().kind, SoundCall::Kind::play);

    // A second Replay while one runs does nothing.
    controller().replay();
    rig.scheduler.advance(10);
    EXPECT_FALSE(model().replaying);
    EXPECT_FALSE(rig.controller.sender().isSending());
}

TEST_F(LibraryControllerTest, EverythingThatStopsTheInstrumentEndsTheReplay) {
    // One value for each way a replay can be cut short. The loop lists them by hand, so a new
    // value must be added there as well as in the switch.
    enum class Stop { button, keyPress, otherRow, deleting, leaving };
    for (const Stop stop :
         {Stop::button, Stop::keyPress, Stop::otherRow, Stop::deleting, Stop::leaving}) {
        SCOPED_TRACE(static_cast<int>(stop));
        SetUp();
        // Two words of PARIS last 93 units, about 5.6 s, so the replay is far from its end when it
        // is stopped after 0.3 s. This item is also the newer one and therefore the one selected.
        writeItem(itemOf(idOf(1), "one", at(2), LibraryKind::message, tapeOf("PARIS PARIS")));
        writeItem(itemOf(idOf(2), "two", at(1)));
        start();
        navigator.go(Place::makeLibrary());
        ASSERT_EQ(model().selected, idOf(1));
        controller().replay();
        rig.scheduler.advance(0.3);
        ASSERT_TRUE(model().replaying);
        switch (stop) {
        case Stop::button:
            controller().stopReplay();
            break;
        case Stop::keyPress:
            // Pressing the key takes the instrument over from the sender, which must also clear
            // the controller's replaying flag.
            rig.keyAt(true, rig.time.now());
            rig.keyAt(false, rig.time.now() + 0.05);
            break;
        case Stop::otherRow:
            controller().select(idOf(2));
            break;
        case Stop::deleting:
            controller().deleteSelected();
            EXPECT_EQ(model().selected, idOf(2));
            break;
        case Stop::leaving:
            navigator.go(Place::makeHome());
            break;
        }
        EXPECT_FALSE(model().replaying);
        EXPECT_FALSE(rig.controller.sender().isSending());
        // Runs beyond the point where the tape would have ended, so that a leftover from the
        // stopped replay would show itself.
        rig.scheduler.advance(30);
        EXPECT_FALSE(model().replaying);
        // A new replay starts cleanly.
        controller().replay();
        EXPECT_TRUE(model().replaying);
        controller().stopReplay();
        // After the deleting case this file is already in the trash; QFile::remove() then just
        // returns false.
        QFile::remove(library() + '/' + fileName(idOf(1)));
        QFile::remove(library() + '/' + fileName(idOf(2)));
    }
}

TEST_F(LibraryControllerTest, AReplayStartedAgainAfterAStopStaysRunning) {
    writeItem(itemOf(idOf(1), "one", at(1), LibraryKind::message, tapeOf("PARIS")));
    start();
    controller().select(idOf(1));
    controller().replay();
    rig.scheduler.advance(0.2);
    controller().stopReplay();
    // Stop and restart happen at the same virtual instant, so nothing scheduled can run between
    // the two calls.
    controller().replay();
    EXPECT_TRUE(model().replaying);
    // Well past the first replay's end.
    rig.scheduler.advance(1.0);
    EXPECT_TRUE(model().replaying);
    rig.scheduler.advance(30);
    EXPECT_FALSE(model().replaying);
}

TEST_F(LibraryControllerTest, ALongTapePlaysOutInPiecesAndShowsOnlyItsFirstFaces) {
    QString text;
    // Each repeat adds 8 characters and 21 marks, so 225 repeats give 1800 characters and 4725
    // marks, above the 4000 asserted below.
    while (text.size() < 1800) {
        text += QStringLiteral("HELLO 0 ");
    }
    const SessionTape tape = tapeOf(text);
    ASSERT_GT(tape.marks.size(), 4000U);
    writeItem(itemOf(idOf(1), "long", at(1), LibraryKind::message, tape, text));
    start();
    controller().select(idOf(1));
    // The first letters, with the gaps between their words.
    const auto letters = std::ranges::count_if(
        model().detail->faces, [](const GlyphFace& face) { return !face.code.empty(); });
    EXPECT_EQ(std::size_t(letters), LibraryController::faceLimit);
    controller().replay();
    // The margin beyond the tape's own length allows for any delay before the first piece or
    // between pieces.
    rig.scheduler.advance(tape.duration() + 30);
    EXPECT_FALSE(model().replaying);
    std::size_t plays = 0;
    for (const SoundCall& call : rig.sound->calls()) {
        plays += call.kind == SoundCall::Kind::play ? 1 : 0;
    }
    // More than one play call shows that the tape was handed to the sound output in pieces rather
    // than as a whole.
    EXPECT_GE(plays, 2U);
}

TEST_F(LibraryControllerTest, EnteringThePlaceSelectsTheNewestRowOnlyWhenNothingIsSelected) {
    start();
    navigator.go(Place::makeLibrary());
    EXPECT_FALSE(model().selected);
    navigator.go(Place::makeHome());

    // These items are saved through the running store, so the controller has to pick them up
    // without a restart.
    store().save(itemOf(idOf(1), "old", at(1)));
    store().save(itemOf(idOf(2), "new", at(2)));
    navigator.go(Place::makeLibrary());
    EXPECT_EQ(model().selected, idOf(2));
    // The older row is chosen on purpose: if entering the place selected the newest row again,
    // item 2 would come back.
    controller().select(idOf(1));
    navigator.go(Place::makeHome());
    navigator.go(Place::makeLibrary());
    EXPECT_EQ(model().selected, idOf(1));
}

TEST_F(LibraryControllerTest, SubscribersHearAModelOrDraftOnlyWhenItChanges) {
    writeItem(itemOf(idOf(1), "one", at(1)));
    start();
    // Declared before the subscriptions, so the vectors outlive the callbacks that append to them.
    std::vector<LibraryModel> models;
    std::vector<std::optional<LibraryController::NameDraft>> drafts;
    const Subscription modelHeard =
        controller().model().subscribe([&](const LibraryModel& m) { models.push_back(m); });
    const Subscription draftHeard = controller().nameDraft().subscribe(
        [&](const std::optional<LibraryController::NameDraft>& d) { drafts.push_back(d); });
    ASSERT_EQ(models.size(), 1U); // the current one at once

    // The first call changes the selection and publishes a model; the repeat changes nothing and
    // must stay silent.
    controller().select(idOf(1));
    controller().select(idOf(1));
    store().save(itemOf(idOf(1), "one", at(1))); // equal: nothing to show
    controller().commitRename();                 // no draft: nothing to commit
    ASSERT_EQ(models.size(), 2U);
    EXPECT_EQ(models.back().selected, idOf(1));

    controller().editName(QStringLiteral("uno"), idOf(1));
    controller().editName(QStringLiteral("uno"), idOf(1));
    // One commit gives one new model and one cleared draft. The models heard are therefore the
    // initial one, the selection and the rename.
    controller().commitRename();
    EXPECT_EQ(drafts.size(), 3U); // none, "uno", none again
    ASSERT_EQ(models.size(), 3U);
    EXPECT_EQ(models.back().rows[0].name, "uno");
}

TEST_F(LibraryControllerTest, CopyingPutsTheSelectedTextOrMorseOnTheClipboard) {
    writeItem(itemOf(idOf(1), "one", at(1), LibraryKind::message, tapeOf("SOS 73"),
                     QStringLiteral("SOS 73")));
    start();
    // No row is selected yet, so there is no text to copy; the call must simply be harmless.
    controller().copyText();
    controller().select(idOf(1));
    EXPECT_EQ(controller().copyableText(), "SOS 73");
    // Letters are separated by a space and words by a slash with a space on each side.
    EXPECT_EQ(controller().copyableMorse(), "... --- ... / --... ...--");
    EXPECT_FALSE(controller().canClear());
    controller().copyText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "SOS 73");
    controller().copyMorse();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "... --- ... / --... ...--");
    const std::optional<ShareSubject> subject = controller().shareSubject();
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->name, "one");
    EXPECT_EQ(subject->text, "SOS 73");
}

TEST_F(LibraryControllerTest, DamagedFilesAreSetAsideAndTheRestStaysUsable) {
    writeItem(itemOf(idOf(1), "good", at(1)));
    // Not JSON at all, so the store sets it aside under a .bak name and no row appears for it.
    ASSERT_TRUE(writeBytes(library() + '/' + fileName(idOf(2)), QByteArray("{not json")));
    // Valid JSON of a known version, but with fields of the wrong kind. The item is still listed,
    // with defaults in place of the bad values: the name "Message", the source keyed and an empty
    // tape.
    ASSERT_TRUE(writeBytes(library() + '/' + fileName(idOf(3)),
                           QByteArray(R"({"version": 1, "name": 5, "kind": "poem", "tape": 3})")));
    // The same identifier again in lower case, as another system may have written it.
    const QString lower = idOf(1).toString(QUuid::WithoutBraces).toLower() + ".json";
    const QByteArray twin = LibraryStore::encode(itemOf(idOf(1), "twin", at(1)));
    ASSERT_TRUE(writeBytes(library() + '/' + lower, twin));
    start();

    EXPECT_TRUE(QFileInfo::exists(library() + '/' + fileName(idOf(2)) + ".bak"));
    std::vector<QString> names;
    for (const LibraryRow& row : model().rows) {
        names.push_back(row.name);
    }
    // The twin under a lower-case name is not listed beside the item of the same identifier.
    EXPECT_EQ(names, (std::vector<QString>{"good", "Message"}));
    controller().select(idOf(3));
    ASSERT_TRUE(model().detail);
    EXPECT_TRUE(model().detail->readable);
    EXPECT_EQ(model().detail->name, "Message");
    EXPECT_EQ(model().detail->source, LibrarySource::keyed);
    EXPECT_TRUE(model().detail->faces.empty());
    // The tape is empty, so there is nothing to play and the controller must not enter the
    // replaying state.
    controller().replay();
    EXPECT_FALSE(model().replaying);

    controller().select(idOf(1));
    controller().deleteSelected();
    // The item deleted is in the trash; its twin was not written over.
    EXPECT_EQ(model().rows.size(), 1U);
    // Just the selected item was moved; the twin with the same identifier must not follow it into
    // the trash.
    EXPECT_EQ(QDir(trashFolder()).entryList(QDir::Files).size(), 1U);
    EXPECT_EQ(readBytes(library() + '/' + lower), twin);
}

TEST(LibraryCodes, ALetterReadAsAQuestionMarkTakesItsCodeFromItsMarks) {
    SessionTape tape;
    // The first two numbers of a mark are its start and its duration in seconds. Only the
    // durations decide between dit and dah here.
    tape.marks = {{0, 0.06, false},
                  {0.12, 0.18, false},
                  {1, 0.2, false},
                  {1.3, 0.19, false},
                  {1.6, 0.003, false}};
    // The numbers after the label are the index of the letter's first mark and its count of marks:
    // "A" takes marks 0 and 1, "?" takes 2 to 4.
    tape.letters = {{"A", 0, 2, false}, {"?", 2, 3, false}};
    // Without a timing the unit is the shortest mark over 5 ms: 0.06 s.
    const auto untimed = LibraryController::codes(tape, std::nullopt, 10);
    ASSERT_EQ(untimed.size(), 2U);
    EXPECT_EQ(untimed[0].code, *MorseTable::code(QStringLiteral("A")));
    // With a unit of 0.06 s, marks of 0.2 s and 0.19 s are more than three units long and read as
    // dahs. The 0.003 s mark is too short to set the unit but still counts as a dit.
    EXPECT_EQ(untimed[1].code, (MorseCode{MorseSymbol::dah, MorseSymbol::dah, MorseSymbol::dit}));

    // With a shortest usable mark of 0.1 s, 0.2 s is a dah and 0.19 s a dit.
    tape.marks[0].duration = 0.1;
    tape.marks[1].duration = 0.3;
    const auto tenth = LibraryController::codes(tape, std::nullopt, 10);
    EXPECT_EQ(tenth[1].code, (MorseCode{MorseSymbol::dah, MorseSymbol::dit, MorseSymbol::dit}));

    // With a timing the unit is its character speed: 1.2 / 6 = 0.2 s.
    const auto timed = LibraryController::codes(tape, MorseTiming(6, 3), 10);
    EXPECT_EQ(timed[1].code, (MorseCode{MorseSymbol::dit, MorseSymbol::dit, MorseSymbol::dit}));

    // The last argument caps the number of letters: 0 gives none and 1 gives the first alone. An
    // empty tape gives none whatever the cap.
    EXPECT_TRUE(LibraryController::codes(tape, std::nullopt, 0).empty());
    EXPECT_EQ(LibraryController::codes(tape, std::nullopt, 1).size(), 1U);
    EXPECT_EQ(LibraryController::codes(SessionTape(), std::nullopt, 5).size(), 0U);
}

TEST(LibraryCodes, LabelsNameProsignsSignsAndTableCharacters) {
    struct Case {
        QString label;
        std::optional<MorseCode> code;
    };
    // Prosigns are accepted with or without angle brackets, and AR and BT share the codes of "+"
    // and "=". "?" has no code here on purpose, although it is a Morse character: on a tape it
    // marks a letter that was not recognised, whose code comes from its marks. "AB" is neither a
    // prosign nor a single character.
    const std::vector<Case> cases{
        {"SK", MorseTable::code(Prosign::sk)},
        {"<SK>", MorseTable::code(Prosign::sk)},
        {"HH", MorseCode(8, MorseSymbol::dit)},
        {"<HH>", MorseCode(8, MorseSymbol::dit)},
        {"AR", MorseTable::code(QStringLiteral("+"))},
        {"BT", MorseTable::code(QStringLiteral("="))},
        {"?", std::nullopt},
        {"7", MorseTable::code(QStringLiteral("7"))},
        {"#", std::nullopt},
        {"AB", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(LibraryController::labelCode(c.label), c.code);
    }
}

TEST(LibraryCodes, FacesDropLettersWithoutACode) {
    SessionTape tape;
    tape.marks = {{0, 0.06, false}};
    // The "?" points at mark 5 of a tape with one mark, so no code can be made for it and it gets
    // no face. "E" and "#" both use mark 0.
    tape.letters = {{"E", 0, 1, false}, {"#", 0, 1, false}, {"?", 5, 1, false}};
    const std::vector<GlyphFace> faces = LibraryController::faces(tape, MorseTiming(20));
    ASSERT_EQ(faces.size(), 2U);
    EXPECT_EQ(faces[0].label, "E");
    // "#" is no table character: its one mark makes a dit.
    EXPECT_EQ(faces[1].label, "#");
}

// Words keep their gap on the detail's tape: a blank face with no code where a word starts.
TEST(LibraryCodes, FacesLeaveAGapBetweenWords) {
    SessionTape tape;
    tape.marks = {{0, 0.06, false}, {0.5, 0.06, false}, {1.5, 0.18, false}, {2.5, 0.06, false}};
    tape.letters = {{"E", 0, 1, false}, {"E", 1, 1, false}, {"T", 2, 1, false}, {"E", 3, 1, false}};
    // Word starts are indexes into the letters, not the marks. Letters 2 and 3 each get a blank
    // face before them; the start at 0 gets none, so the tape does not open with a gap.
    tape.wordStarts = {0, 2, 3};
    const std::vector<GlyphFace> faces = LibraryController::faces(tape, MorseTiming(20));
    QStringList labels;
    for (const GlyphFace& face : faces) {
        labels << face.label;
        // Checks both directions: a blank face has no code, and a face without a code is a blank.
        EXPECT_EQ(face.code.empty(), face.label == " ");
    }
    EXPECT_EQ(labels, (QStringList{"E", "E", " ", "T", " ", "E"}));
}

TEST(LibraryMorse, ATranscriptIsWrittenFromItsTapeWithWordsAtTheWordStarts) {
    SessionTape tape;
    tape.marks = {{0, 0.06, false}, {0.5, 0.06, false}, {1.5, 0.18, false}};
    tape.letters = {{"E", 0, 1, false}, {"E", 1, 1, false}, {"T", 2, 1, false}};
    // The second word starts at letter 2, so the slash falls between the second "E" and the "T".
    tape.wordStarts = {0, 2};
    const LibraryItem transcript(QUuid::createUuid(), LibraryKind::transcript,
                                 LibrarySource::pasted, std::nullopt, "EE T", at(0), std::nullopt,
                                 tape, std::nullopt);
    EXPECT_EQ(LibraryController::morse(transcript), ". . / -");

    // The text is still "EE T", so an empty result shows that a transcript's Morse comes from its
    // tape and not from its text.
    LibraryItem empty = transcript;
    empty.tape = SessionTape();
    EXPECT_EQ(LibraryController::morse(empty), "");

    // A message is its text encoded; characters without a code are left out.
    LibraryItem message = transcript;
    message.kind = LibraryKind::message;
    // Lower case is encoded like upper case, and two spaces still make one word gap. The last word
    // holds only characters without a code, so it disappears with its slash, leaving ". / -".
    message.text = QStringLiteral("e #t  ##");
    EXPECT_EQ(LibraryController::morse(message), ". / -");
}

} // namespace
} // namespace kestrune
