/*
 * Runs a settings store against real files in a temporary folder, with a fake scheduler so that
 * time passes only when a test advances it. A test usually plants a file or none, makes the store,
 * changes the record, then lets the delay run out or calls flush. The outcome is judged from the
 * record in use, the bytes on disk, the write count and the captured log. Where messages about
 * loading matter, the log capture is set up before the store is made.
 */
#include "MorseApp/Stores/SettingsStore.h"

#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/FakeTime.h"
#include "Support/SettingsPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::LogCapture;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// Differs from the default record in its finish alone, so storing it over the defaults counts as a
// change.
AppSettings midnight() {
    AppSettings settings;
    settings.finish = QStringLiteral("midnight");
    return settings;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Were "midnight" not a known finish, reading it back would fall back to the default, and
        // the tests that expect this record from a file would fail for the wrong reason.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(SettingsStore::finishKnown(QStringLiteral("midnight")));
    }

    // A child of the temporary folder that the fixture does not create, so a test can see whether
    // the store makes it.
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    QString file() const { return QDir(data()).filePath(QStringLiteral("settings.json")); }
    QString backup() const { return file() + QStringLiteral(".bak"); }

    // A test passes its own writer to make saves fail; the default one really writes to disk.
    // Stores made in the same test share the folder, so a second one reads what the first saved.
    std::unique_ptr<SettingsStore> makeStore(FileWriter writer = AtomicFile::write) {
        return std::make_unique<SettingsStore>(data(), m_scheduler.scheduler(), std::move(writer));
    }

    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    // Built on m_clock, which must therefore stay declared before it: members are initialised in
    // declaration order.
    test::FakeScheduler m_scheduler{m_clock};
};

// Each damaged file: the record in use, where the bytes went and what was logged; then the
// next change writes a fresh file.
TEST_F(SettingsStoreTest, DamagedFilesAreSetAsideAndTheDefaultsUsed) {
    struct Case {
        const char* name;
        QByteArray text;
        bool setAside;
        AppSettings want;
    };
    // The first seven rows reject the whole file and move it aside. The last three lose only the
    // bad value: with direction 7 beside "midnight", the direction falls back but the finish
    // survives.
    const Case cases[] = {
        {"not JSON", "{\"version\":1,", true, AppSettings()},
        {"nested far deeper than any record", test::nestedFar("sound"), true, AppSettings()},
        {"newer version", R"({"version":2,"finish":"midnight"})", true, AppSettings()},
        {"no version", R"({"finish":"midnight"})", true, AppSettings()},
        {"wrong type", R"({"version":1,"sound":{"pitch":"high"}})", true, AppSettings()},
        {"key code out of range", R"({"version":1,"binding":{"ditKey":70000}})", true,
         AppSettings()},
        {"two keyings",
         R"({"version":1,"instrument":{"timing":{"wpm":20},
            "keying":{"straight":{},"paddles":{"_0":"a"}}}})",
         true, AppSettings()},
        {"unknown finish falls back", R"({"version":1,"finish":"gold leaf"})", false,
         AppSettings()},
        {"bad direction falls back", R"({"version":1,"transcribeDirection":7,"finish":"midnight"})",
         false, midnight()},
        {"bad anywhere keys fall back", R"({"version":1,"anywhere":{"ditKey":49}})", false,
         AppSettings()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before leaves both a settings file and a backup behind, so each row starts from
        // an empty place.
        QDir(data()).removeRecursively();
        ASSERT_TRUE(writeBytes(file(), c.text));
        // Tells the two outcomes apart: setting a file aside replaces this older backup, while a
        // mere fallback must leave it alone.
        ASSERT_TRUE(writeBytes(backup(), "an older backup"));
        LogCapture log;
        auto store = makeStore();
        EXPECT_EQ(store->settings(), c.want);
        if (c.setAside) {
            EXPECT_EQ(readBytes(backup()), c.text);
            EXPECT_FALSE(QFile::exists(file()));
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines()[0].startsWith(u"settings unreadable, using the defaults: "))
                << log.lines()[0].toStdString();
        } else {
            // Falling back happens in memory only; the file keeps its odd value until a later
            // change is saved.
            EXPECT_EQ(readBytes(file()), c.text);
            EXPECT_EQ(readBytes(backup()), "an older backup");
            EXPECT_TRUE(log.lines().isEmpty());
        }
        store->modify([](AppSettings& s) { s.sound.setPitch(700); });
        // Advancing by exactly the debounce is enough for the write to fall due.
        m_scheduler.advance(SettingsStore::debounce);
        EXPECT_EQ(store->writes(), 1);
        AppSettings want = c.want;
        want.sound.setPitch(700);
        EXPECT_EQ(AppSettings::read(readBytes(file()), &SettingsStore::finishKnown), want);
    }
}

TEST_F(SettingsStoreTest, WithoutAFileTheDefaultsAreUsedAndNothingIsWrittenUntilAChange) {
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->settings(), AppSettings());
    EXPECT_FALSE(QFileInfo::exists(data())); // no folder is made either
    // With no change waiting, a flush must neither write nor create the folder.
    store->flush();
    m_scheduler.advance(10);
    EXPECT_FALSE(QFileInfo::exists(data()));
    EXPECT_EQ(store->writes(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SettingsStoreTest, SubscribersHearTheCurrentRecordAtOnceThenEveryChange) {
    auto store = makeStore();
    std::vector<QString> heard;
    Subscription subscription =
        store->subscribe([&heard](const AppSettings& s) { heard.push_back(s.finish); });
    store->setSettings(midnight());
    store->setSettings(midnight()); // equal: neither published nor written again
    store->modify([](AppSettings&) {});
    subscription.reset();
    store->setSettings(AppSettings());
    // "silver", the default, is heard on subscribing and "midnight" once. The last change comes
    // after the subscription is reset, so it goes unheard, yet it still asks for a save: hence two
    // delays of 0.3, not one.
    EXPECT_EQ(heard, (std::vector<QString>{"silver", "midnight"}));
    EXPECT_EQ(m_scheduler.requestedDelays(), (std::vector<double>{0.3, 0.3}));
}

TEST_F(SettingsStoreTest, AnEqualRecordSchedulesNoWrite) {
    auto store = makeStore();
    store->setSettings(AppSettings());
    m_scheduler.advance(1);
    EXPECT_EQ(store->writes(), 0);
    // Stricter than a zero write count: not even a timer was requested.
    EXPECT_TRUE(m_scheduler.requestedDelays().empty());
}

TEST_F(SettingsStoreTest, ABurstOfChangesEndsInOneWriteAfterTheLast) {
    auto store = makeStore();
    store->modify([](AppSettings& s) { s.sound.setPitch(650); });
    m_scheduler.advance(0.1);
    store->modify([](AppSettings& s) { s.sound.setPitch(700); });
    // The second change came at 0.1, so its write is due at 0.4. The clock now reads 0.39, past
    // the 0.3 at which the first change alone would have been written.
    m_scheduler.advance(0.29);
    EXPECT_EQ(store->writes(), 0);
    EXPECT_FALSE(QFile::exists(file()));
    m_scheduler.advance(0.01);
    EXPECT_EQ(store->writes(), 1);
    m_scheduler.advance(5);
    EXPECT_EQ(store->writes(), 1);
    const auto read = AppSettings::read(readBytes(file()), &SettingsStore::finishKnown);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sound.pitch(), 700);
}

TEST_F(SettingsStoreTest, FlushWritesAWaitingChangeAtOnceAndOnlyThen) {
    auto store = makeStore();
    store->setSettings(midnight());
    store->flush();
    EXPECT_EQ(store->writes(), 1);
    // The delay requested by the change has now run out too, and must not write a second time what
    // the flush already saved.
    m_scheduler.advance(1);
    store->flush();
    EXPECT_EQ(store->writes(), 1);

    auto reopened = makeStore();
    EXPECT_EQ(reopened->settings(), midnight());
}

TEST_F(SettingsStoreTest, TheDataFolderIsMadeAgainWhenItWasDeleted) {
    auto store = makeStore();
    store->setSettings(midnight());
    store->flush();
    // The folder existed when the first save succeeded, so the store cannot rely on having made it
    // once.
    ASSERT_TRUE(QDir(data()).removeRecursively());
    store->setSettings(AppSettings());
    store->flush();
    EXPECT_EQ(store->writes(), 2);
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(SettingsStoreTest, AFailedWriteIsLoggedCountsNothingAndKeepsTheOldFile) {
    ASSERT_TRUE(writeBytes(file(), R"({"version":1,"finish":"midnight"})"));
    LogCapture log;
    // Stands in for a full disk: it touches nothing and reports ENOSPC, whose system text ends the
    // logged line.
    auto store = makeStore([](const QByteArray&, const QString&) -> std::expected<void, FileError> {
        return std::unexpected(FileError{FileErrorKind::system, ENOSPC});
    });
    // The store loaded "midnight" from the file, so going back to the defaults is a real change
    // and does reach the writer.
    store->setSettings(AppSettings());
    store->flush();
    EXPECT_EQ(store->writes(), 0);
    EXPECT_EQ(log.lines(), QStringList{"settings not saved: No space left on device"});
    EXPECT_EQ(store->settings(), AppSettings());
    EXPECT_EQ(readBytes(file()), R"({"version":1,"finish":"midnight"})");
}

TEST_F(SettingsStoreTest, ARecordJsonCannotHoldIsNotSaved) {
    auto store = makeStore();
    // JSON has no form for NaN, so encoding fails before any file appears, and the log line names
    // the field by its path.
    store->modify([](AppSettings& s) { s.instrument.timing.wpm = std::nan(""); });
    LogCapture log;
    store->flush();
    EXPECT_EQ(store->writes(), 0);
    EXPECT_FALSE(QFile::exists(file()));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(u"settings not saved: instrument.timing.wpm"));
}

// A file that is there but cannot be read may be the user's good settings: it is never
// replaced by this run's changes.
TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    const QByteArray stored = R"({"version":1,"finish":"midnight"})";
    ASSERT_TRUE(writeBytes(file(), stored));
    // Root can read a file whatever its mode, so the test means something only while ordinary
    // permission checks apply.
    test::OrdinaryPermissions ordinary;
    ASSERT_TRUE(ordinary.active());
    test::ChmodScope locked(file(), QFile::WriteOwner);
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->settings(), AppSettings());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(u"settings cannot be read, using the defaults: "));
    // Unlike a damaged file, one that cannot be read is not moved to the backup name either.
    EXPECT_FALSE(QFile::exists(backup()));

    store->setSettings(midnight());
    m_scheduler.advance(1);
    EXPECT_EQ(store->writes(), 0);
    EXPECT_TRUE(log.lines().last().startsWith(u"settings not saved: "));
    // Reading must be allowed again before the bytes can be compared.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readBytes(file()), stored);
}

// When no copy can be made, the damaged file stays where it is and is not written over.
TEST_F(SettingsStoreTest, AFileThatCannotBeSetAsideStaysAndIsNotOverwritten) {
    const QByteArray damaged = R"({"version":1,"finish":)";
    ASSERT_TRUE(writeBytes(file(), damaged));
    // Puts a file beneath the backup's own path, making that path a non-empty folder which the
    // damaged file cannot replace.
    ASSERT_TRUE(writeBytes(QDir(backup()).filePath(QStringLiteral("in the way")), "x"));
    LogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->settings(), AppSettings());
    EXPECT_EQ(readBytes(file()), damaged);
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines()[1].startsWith(u"settings could not be set aside, left in place: "));

    store->setSettings(midnight());
    store->flush();
    // The refusal lasts beyond loading: even an explicit flush of a real change leaves the damaged
    // bytes alone.
    EXPECT_EQ(store->writes(), 0);
    EXPECT_EQ(readBytes(file()), damaged);
}

TEST_F(SettingsStoreTest, AStoreGoneBeforeItsWriteWritesNothing) {
    auto store = makeStore();
    store->setSettings(midnight());
    // Destroying the store drops the waiting change instead of flushing it, so an owner who wants
    // it kept must call flush first. The delay then runs out with no store left, and must do
    // nothing.
    store.reset();
    m_scheduler.advance(1);
    EXPECT_FALSE(QFile::exists(file()));
}

} // namespace
} // namespace kestrune
