#include "MorseApp/TypeAnywhere/Linux/SpareKeyJournal.h"
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/Support/OwnXServer.h"
#include "Support/ChildProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include <sys/stat.h>

namespace kestrune {
namespace {

// How many key codes of the display carry `keysym`.
int keysCarrying(const QByteArray& display, xcb_keysym_t keysym) {
    xcb_connection_t* x = xcb_connect(display.constData(), nullptr);
    const xcb_setup_t* setup = xcb_get_setup(x);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbPointer<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    int carrying = 0;
    if (mapping) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int key = 0; key < count; ++key) {
            const xcb_keysym_t* levels = symbols + key * mapping->keysyms_per_keycode;
            if (std::find(levels, levels + mapping->keysyms_per_keycode, keysym) !=
                levels + mapping->keysyms_per_keycode) {
                ++carrying;
            }
        }
    }
    xcb_disconnect(x);
    return carrying;
}

// A run that lent a spare key code to a character the layout lacks and was then killed leaves
// the key remapped for the whole X session, and its note in the runtime folder; the next start
// gives the key back.
TEST(SpareKeyJournal, AKilledRunsRemappedKeyIsGivenBackAtTheNextStart) {
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
    }
    // The session's other clients: with none left, the X server would start over, keymap and all.
    xcb_connection_t* session = xcb_connect(server.display().constData(), nullptr);
    QTemporaryDir runtime;
    const xcb_keysym_t zhe = xkb_utf32_to_keysym(0x436);
    ASSERT_EQ(keysCarrying(server.display(), zhe), 0);

    test::ChildProcess lender;
    ASSERT_TRUE(lender.start(KESTRUNE_SPARE_KEY_LENDER, {runtime.path().toStdString()},
                             {{"DISPLAY", server.display().toStdString()}}));
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (said.find('\n') == std::string::npos && lender.writing() &&
           std::chrono::steady_clock::now() < deadline) {
        said += lender.read(0.1);
    }
    ASSERT_EQ(said, "lent\n");
    EXPECT_EQ(keysCarrying(server.display(), zhe), 1);
    const SpareKeyJournal journal(server.display(), runtime.path());
    ASSERT_TRUE(QFileInfo::exists(journal.path()));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(journal.path()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(journal.read().size(), 1u);

    lender.kill(SIGKILL);
    ASSERT_TRUE(lender.finish(10));
    EXPECT_EQ(keysCarrying(server.display(), zhe), 1) << "the crash gave the key back by itself";

    // The next start.
    XTestKeyPosting next(server.display(), std::make_shared<PostLedger>(), {}, runtime.path());
    ASSERT_TRUE(next.connected());
    EXPECT_EQ(keysCarrying(server.display(), zhe), 0);
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    xcb_disconnect(session);
}

// A run that ends gives its keys back and leaves no note; a note naming a key that no longer
// carries what we lent (another program took it) leaves that key alone.
TEST(SpareKeyJournal, AnEndedRunLeavesNothingAndAKeyTakenSinceIsLeftAlone) {
    test::OwnXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not there (scripts/setup installs it)";
    }
    xcb_connection_t* session = xcb_connect(server.display().constData(), nullptr);
    QTemporaryDir runtime;
    const xcb_keysym_t zhe = xkb_utf32_to_keysym(0x436);
    const SpareKeyJournal journal(server.display(), runtime.path());
    {
        XTestKeyPosting posting(server.display(), std::make_shared<PostLedger>(), {},
                                runtime.path());
        ASSERT_TRUE(posting.post(KeyEvent{KeyEventPlan::textKey, true, QStringLiteral("\u0436")}));
        EXPECT_EQ(keysCarrying(server.display(), zhe), 1);
        EXPECT_TRUE(QFileInfo::exists(journal.path()));
        posting.rest();
        EXPECT_EQ(keysCarrying(server.display(), zhe), 0);
        EXPECT_FALSE(QFileInfo::exists(journal.path()));
    }
    // The key "a" (key code 38) carries its own keysym, not the one the note says was lent.
    const xcb_keysym_t a = xkb_utf32_to_keysym(U'a');
    const int before = keysCarrying(server.display(), a);
    ASSERT_GT(before, 0);
    ASSERT_TRUE(journal.write({{38, zhe}}));
    XTestKeyPosting next(server.display(), std::make_shared<PostLedger>(), {}, runtime.path());
    ASSERT_TRUE(next.connected());
    EXPECT_EQ(keysCarrying(server.display(), a), before);
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    xcb_disconnect(session);
}

} // namespace
} // namespace kestrune
