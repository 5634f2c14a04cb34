/*
 * Checks that saving a copy either puts the whole file at the chosen path or leaves the target
 * folder as it was. The fixture makes a source file and an empty target folder inside one
 * temporary directory, and the tests judge a save by the bytes at the chosen path and by the
 * listing of that folder. Failures come from taking the real system steps and swapping a single
 * one for a failing lambda, so the rest of the copy still runs against the file system.
 */
#include "MorseApp/Share/SaveCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace kestrune {
namespace {

class SaveCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        QDir().mkpath(target());
        QFile source(file());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        // Several reads' worth, so a copy can fail half-way.
        source.write(QByteArray(300'000, 'x'));
    }

    QString file() const { return m_folder.path() + QStringLiteral("/share.png"); }
    QString target() const { return m_folder.path() + QStringLiteral("/Pictures"); }
    QString chosen() const { return target() + QStringLiteral("/Tape.png"); }
    QStringList entries() const {
        // Hidden entries count too, because the temporary's name begins with a dot and would
        // otherwise go unseen.
        return QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void existing() const {
        QFile before(chosen());
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("what the user had");
    }

    QTemporaryDir m_folder;
};

TEST_F(SaveCopyTest, ACopyArrivesWholeUnderTheChosenNameAndReplacesWhatWasThere) {
    ASSERT_TRUE(SaveCopy().save(file(), chosen()));
    EXPECT_EQ(read(chosen()), read(file()));
    existing();
    ASSERT_TRUE(SaveCopy().save(file(), chosen()));
    EXPECT_EQ(read(chosen()), read(file()));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Tape.png")});
}

TEST_F(SaveCopyTest, ACopyThatFailsHalfWayLeavesNoPartialFileAndNoTemporary) {
    for (const bool before : {false, true}) {
        if (before) {
            existing();
        }
        SaveCopy::Steps steps = SaveCopy::systemSteps();
        int writes = 0;
        // The first write reaches the disk and the second reports a full one, so the copy stops
        // with part of the data already in its temporary.
        steps.write = [&writes](int fd, const char* data, std::size_t size) -> ssize_t {
            if (++writes > 1) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        };
        EXPECT_FALSE(SaveCopy(steps).save(file(), chosen()));
        EXPECT_GT(writes, 1);
        if (before) {
            EXPECT_EQ(read(chosen()), QByteArray("what the user had"));
            EXPECT_EQ(entries(), QStringList{QStringLiteral("Tape.png")});
        } else {
            EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
        }
    }
}

TEST_F(SaveCopyTest, AFailedReplaceKeepsWhatWasThereAndRemovesTheTemporary) {
    existing();
    SaveCopy::Steps steps = SaveCopy::systemSteps();
    QString renamedFrom;
    steps.rename = [&renamedFrom](const char* from, const char*) {
        renamedFrom = QFile::decodeName(from);
        errno = EXDEV;
        return -1;
    };
    EXPECT_FALSE(SaveCopy(steps).save(file(), chosen()));
    // The temporary lies in the target's own folder, hidden by its leading dot; a rename within
    // one folder stays on one file system.
    EXPECT_TRUE(renamedFrom.startsWith(target() + QStringLiteral("/.")));
    EXPECT_TRUE(renamedFrom.endsWith(QStringLiteral("-Tape.png")));
    EXPECT_EQ(read(chosen()), QByteArray("what the user had"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Tape.png")});
}

TEST_F(SaveCopyTest, AFolderThatCannotBeWrittenFails) {
    EXPECT_FALSE(SaveCopy().save(file(), m_folder.path() + QStringLiteral("/missing/Tape.png")));
    // Here the target folder exists but the source does not, and the failed save must leave no
    // empty file behind.
    EXPECT_FALSE(SaveCopy().save(m_folder.path() + QStringLiteral("/gone.png"), chosen()));
    EXPECT_TRUE(entries().isEmpty());
}

} // namespace
} // namespace kestrune
