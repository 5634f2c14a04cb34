#pragma once

#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/Linux/SpareKeyJournal.h"
#include "MorseApp/TypeAnywhere/PostLedger.h"
#include "MorseCore/Clock.h"

#include <QByteArray>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct xcb_connection_t;

namespace kestrune {

// Types into the application in front with XTest. Each character is a keysym found through XKB
// on a key of the layout's current group (with Shift when that level needs it); a character the
// layout lacks goes on a spare key code, remapped to it for the while and restored once typing
// rests or the run ends. Each lending is written down in the spare key journal before it is made,
// and what a run that crashed left lent is given back when the next one connects. X builds a
// posted key event with the keyboard's current modifiers, so nothing is posted
// while Shift, Control, Alt, Super or AltGr is held. Every key event is written into the post
// ledger before it is posted, under the tap's code for its X key. A lost connection is made
// again at the next post, and the keys it had pressed are released. Main thread.
class XTestKeyPosting final : public KeyPosting {
public:
    // How long spare key codes keep their characters after the last post, in seconds.
    static constexpr double spareRest = 1.0;
    // How long a post waits for room in a full post ledger, in seconds.
    static constexpr double ledgerWait = 0.5;

    // `journalFolder`: where the spare key journal lives; the runtime folder when empty.
    XTestKeyPosting(QByteArray display, std::shared_ptr<PostLedger> ledger, Clock now = {},
                    QString journalFolder = QString());
    ~XTestKeyPosting() override;
    XTestKeyPosting(const XTestKeyPosting&) = delete;
    XTestKeyPosting& operator=(const XTestKeyPosting&) = delete;

    bool awaitModifiersReleased(double timeout) override;
    bool post(const KeyEvent& event) override;
    void rest() override { restoreSpareKeys(); }

    // Gives the spare key codes their empty mapping back.
    void restoreSpareKeys();
    // Connected with XTest and the keyboard extension; a fresh connection first gives back what
    // the journal says an earlier run left lent.
    bool connected();

private:
    struct Keyboard;
    struct Stroke {
        std::uint8_t key = 0;
        bool shift = false;
    };

    std::optional<Stroke> strokeFor(std::uint32_t keysym);
    bool send(const std::vector<std::pair<std::uint8_t, bool>>& events);
    void drainEvents();
    void undoLeftLending(Keyboard& keyboard);
    void disconnect();

    QByteArray m_display;
    std::shared_ptr<PostLedger> m_ledger;
    Clock m_now;
    std::unique_ptr<Keyboard> m_keyboard;
    // Keys this poster pressed and has not released yet.
    std::set<std::uint8_t> m_pressed;
    QTimer m_restore;
    SpareKeyJournal m_journal;
};

} // namespace kestrune
