/*
 * Turns a planned key into XTest presses and releases. A post drains pending keyboard events,
 * finds a stroke for each character, and hands the whole list to one send, which notes each part
 * in the ledger, queues it and ends with a round trip. What belongs to one connection lives in
 * m_keyboard and goes with it; m_pressed and the journal outlive it, so a new connection can
 * release keys and give spare codes back. Draining, stroke lookup and sending use m_keyboard
 * unchecked, so it must be set before they run.
 */
#include "MorseApp/TypeAnywhere/Linux/XTestKeyPosting.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/TypeAnywhere/Linux/X11TapKeys.h"
#include "MorseApp/Instrument/Linux/XcbXkb.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <poll.h>

namespace kestrune {

namespace {

constexpr std::uint8_t shiftMask = XCB_MOD_MASK_SHIFT;
// Shift, Control, Alt (Mod1), Super (Mod4) and AltGr (Mod5): any of them held changes what a
// posted key means. Num Lock (Mod2) and Caps Lock are locks, which the lookup takes into account.
constexpr std::uint8_t heldMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
constexpr std::uint32_t backSpace = 0xff08;
constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t shiftLeft = 0xffe1;

} // namespace

// Owns one X connection and what was read over it. connected() fills it locally and moves it into
// m_keyboard only once its setup steps have worked, so an early return there drops a partly filled
// one and closes its connection.
struct XTestKeyPosting::Keyboard {
    xcb_connection_t* x = nullptr;
    std::uint8_t xkbEvent = 0;
    std::int32_t device = -1;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::uint8_t keysymsPerKey = 0;
    std::vector<std::uint8_t> spares; // key codes with no symbol when we came
    std::vector<std::pair<std::uint8_t, std::uint32_t>> lent; // spare → the keysym it carries
    // The keyboard state last heard from the server, by query or by event. baseMods are the
    // modifiers physically held; lockedMods and group feed the symbol lookup.
    std::uint8_t baseMods = 0;
    std::uint8_t lockedMods = 0;
    std::uint8_t group = 0;
    // While set, the keymap may describe an old layout, so post() reloads it before looking up any
    // key.
    bool stale = true;

    // The xkbcommon unref calls accept null, so a Keyboard that never got its keymap can be
    // destroyed too.
    ~Keyboard() {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        xcb_disconnect(x);
    }

    // The new keymap is fetched before the old one is let go: when the fetch fails, the old keymap
    // and state stay in place and stale keeps its value.
    bool reload() {
        xkb_keymap* fresh =
            xkb_x11_keymap_new_from_device(context, x, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!fresh) {
            return false;
        }
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        keymap = fresh;
        state = xkb_state_new(keymap);
        stale = false;
        return state != nullptr;
    }

    // The modifiers and group now: one round trip.
    bool readState() {
        const XcbPointer<xcb_xkb_get_state_reply_t> reply(xcb_xkb_get_state_reply(
            x, xcb_xkb_get_state(x, static_cast<xcb_xkb_device_spec_t>(device)), nullptr));
        if (!reply) {
            return false;
        }
        baseMods = reply->baseMods;
        lockedMods = reply->lockedMods;
        group = reply->group;
        return true;
    }
};

XTestKeyPosting::XTestKeyPosting(QByteArray display, std::shared_ptr<PostLedger> ledger, Clock now,
                                 QString journalFolder)
    : m_display(std::move(display))
    , m_ledger(ledger ? std::move(ledger) : std::make_shared<PostLedger>())
    , m_now(now ? std::move(now) : monotonicClock())
    , m_journal(m_display, std::move(journalFolder)) {
    // A spareRest of 1.0 gives 1000 ms. Each post that has spares lent starts the timer again, so
    // the characters stay until typing has paused that long.
    m_restore.setSingleShot(true);
    m_restore.setInterval(static_cast<int>(spareRest * 1000));
    m_restore.callOnTimeout([this] { restoreSpareKeys(); });
}

XTestKeyPosting::~XTestKeyPosting() {
    // Keys still down are released first and the spares emptied afterwards, so each release goes
    // out while its code still carries the symbol it was pressed with.
    if (m_keyboard && !xcb_connection_has_error(m_keyboard->x)) {
        // Copied out of m_pressed, because send() erases from that set as it posts the releases
        // and would upset a loop running over it.
        std::vector<std::pair<std::uint8_t, bool>> releases;
        for (const std::uint8_t key : m_pressed) {
            releases.emplace_back(key, false);
        }
        send(releases);
        restoreSpareKeys();
    }
}

bool XTestKeyPosting::connected() {
    if (m_keyboard && !xcb_connection_has_error(m_keyboard->x)) {
        return true;
    }
    disconnect();
    auto keyboard = std::make_unique<Keyboard>();
    keyboard->x = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    xcb_connection_t* x = keyboard->x;
    // xcb_connect returns an object even when it fails, so failure shows in its error state and
    // not as a null pointer.
    if (xcb_connection_has_error(x)) {
        return false;
    }
    // The XKB setup must succeed before the other XKB calls on this connection. It also yields the
    // event code by which drainEvents() tells XKB events from the rest.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x, &xcb_test_id);
    if (!xtest || !xtest->present ||
        !xkb_x11_setup_xkb_extension(
            x, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &keyboard->xkbEvent, nullptr)) {
        return false;
    }
    keyboard->device = xkb_x11_get_core_keyboard_device_id(x);
    keyboard->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (keyboard->device < 0 || !keyboard->context) {
        return false;
    }
    // Selected before the keymap is read, so a layout change that falls between the two still
    // arrives as an event and marks the keymap stale.
    const std::uint16_t changes = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                  XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const std::uint16_t parts =
        XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(x, static_cast<xcb_xkb_device_spec_t>(keyboard->device), changes, 0,
                          changes, parts, parts, nullptr);
    if (!keyboard->reload()) {
        return false;
    }
    // Before the spares are chosen: a key an earlier run left lent is spare again.
    undoLeftLending(*keyboard);
    const xcb_setup_t* setup = xcb_get_setup(x);
    // Key codes 8 to 255 give 248, which fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbPointer<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        x, xcb_get_keyboard_mapping(x, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping) {
        return false;
    }
    keyboard->keysymsPerKey = mapping->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // Searches from the highest code down and stops at four. With a lowest code of 8 and 248
    // codes, it starts at i = 247, key code 255. A code is spare only if none of its columns holds
    // a symbol.
    for (int i = count - 1; i >= 0 && keyboard->spares.size() < 4; --i) {
        const xcb_keysym_t* key = symbols + i * mapping->keysyms_per_keycode;
        if (std::all_of(key, key + mapping->keysyms_per_keycode,
                        [](xcb_keysym_t symbol) { return symbol == 0; })) {
            keyboard->spares.push_back(static_cast<std::uint8_t>(setup->min_keycode + i));
        }
    }
    m_keyboard = std::move(keyboard);
    // Keys left pressed by a connection that was lost are let go now.
    if (!m_pressed.empty()) {
        std::vector<std::pair<std::uint8_t, bool>> releases;
        for (const std::uint8_t key : m_pressed) {
            releases.emplace_back(key, false);
        }
        send(releases);
    }
    return !xcb_connection_has_error(m_keyboard->x);
}

// Runs on a Keyboard that is not yet in m_keyboard, hence the parameter. The journal is cleared
// last, so a crash part way leaves the entries for the next connection to try.
void XTestKeyPosting::undoLeftLending(Keyboard& keyboard) {
    const SpareKeyJournal::Lent left = m_journal.read();
    xcb_connection_t* x = keyboard.x;
    for (const auto& [key, keysym] : left) {
        const XcbPointer<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(x, xcb_get_keyboard_mapping(x, key, 1), nullptr));
        if (!mapping) {
            continue;
        }
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int count = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        // Only a key that still carries what we lent it: another program may have taken it
        // since. (The server may have given the other levels a case of their own.)
        if (count == 0 || symbols[0] != keysym) {
            continue;
        }
        // One zero for each column the key has, so no level keeps a symbol and the spare search in
        // connected() can pick the code again.
        const std::vector<xcb_keysym_t> none(static_cast<std::size_t>(count), 0);
        xcb_change_keyboard_mapping(x, 1, key, static_cast<std::uint8_t>(count), none.data());
    }
    // The keymap was loaded before these changes and still shows the lent symbols, so it is read
    // again. If that fails, stale stays set and the next post retries.
    if (!left.empty()) {
        const XcbPointer<xcb_get_input_focus_reply_t> sync(
            xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
        keyboard.stale = !keyboard.reload();
    }
    m_journal.clear();
}

// This drops the lent list with the connection, but the journal still names those codes, and
// undoLeftLending() gives them back on the next connection. m_pressed is kept for the same reason.
void XTestKeyPosting::disconnect() {
    m_keyboard.reset();
}

void XTestKeyPosting::drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_keyboard->x)) {
        const XcbPointer<xcb_generic_event_t> owned(event);
        // The top bit of response_type only marks an event sent by another client, so it is masked
        // off before comparing.
        if ((event->response_type & 0x7F) != m_keyboard->xkbEvent) {
            continue;
        }
        // XKB events share one event code and keep xkbType at the same place, so the type can be
        // read through this struct before the other fields are trusted to mean anything.
        const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (any->xkbType == XCB_XKB_STATE_NOTIFY) {
            m_keyboard->baseMods = any->baseMods;
            m_keyboard->lockedMods = any->lockedMods;
            m_keyboard->group = any->group;
        } else {
            m_keyboard->stale = true; // another layout or keymap
        }
    }
}

// Queries the state once and then follows it through events. Returns false on a timeout as well as
// on a lost connection; locks such as Caps Lock do not hold it up.
bool XTestKeyPosting::awaitModifiersReleased(double timeout) {
    if (!connected() || !m_keyboard->readState()) {
        return false;
    }
    const double deadline = m_now() + timeout;
    while ((m_keyboard->baseMods & heldMask) != 0) {
        const double left = deadline - m_now();
        if (left <= 0) {
            return false;
        }
        // The wait is at least 1 ms: with 0.0004 s left the cast gives 0, and poll would return at
        // once and spin. With 0.25 s left it waits up to 250 ms.
        pollfd fd{xcb_get_file_descriptor(m_keyboard->x), POLLIN, 0};
        ::poll(&fd, 1, std::max(1, static_cast<int>(left * 1000)));
        drainEvents();
        if (xcb_connection_has_error(m_keyboard->x)) {
            return false;
        }
    }
    return true;
}

// Finds the key that types a keysym, trying spares that already carry it, then the layout, then a
// new lending. The caller must have a fresh keymap and state. An empty result means there is no
// spare code or the journal could not be written.
std::optional<XTestKeyPosting::Stroke> XTestKeyPosting::strokeFor(std::uint32_t keysym) {
    Keyboard& keyboard = *m_keyboard;
    for (const auto& [spare, carried] : keyboard.lent) {
        if (carried == keysym) {
            return Stroke{spare, false};
        }
    }
    // The layout's own keys first, as the user's locks leave them, plain before shifted.
    const xkb_keycode_t first = xkb_keymap_min_keycode(keyboard.keymap);
    // Capped at 255 because a stroke holds its key code in 8 bits.
    const xkb_keycode_t last =
        std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keyboard.keymap), 255);
    for (const bool shift : {false, true}) {
        // Only the simulated Shift counts as held; locks and group are the user's. On a US layout
        // with Caps Lock off, A is found in the second pass and needs Shift. With Caps Lock on,
        // the first pass finds it on the plain key.
        xkb_state_update_mask(keyboard.state, shift ? shiftMask : 0, 0, keyboard.lockedMods, 0, 0,
                              keyboard.group);
        for (xkb_keycode_t key = first; key <= last; ++key) {
            // A reloaded keymap can contain the symbols we lent, so lent codes are skipped here
            // and only the list above decides what they carry.
            const bool lent = std::any_of(keyboard.lent.begin(), keyboard.lent.end(),
                                          [key](const auto& entry) { return entry.first == key; });
            if (!lent && xkb_state_key_get_one_sym(keyboard.state, key) == keysym) {
                return Stroke{static_cast<std::uint8_t>(key), shift};
            }
        }
    }
    if (keyboard.spares.empty()) {
        return std::nullopt;
    }
    // A spare key code carries the character, the one lent longest ago first.
    SpareKeyJournal::Lent lent = keyboard.lent;
    std::uint8_t spare = keyboard.spares.front();
    // Spares are lent in list order and given back all together, so while some are free the next
    // free one is at index lent.size(). With four lent to a, b, c and d, a new e takes the code of
    // a, and the order becomes b, c, d, e.
    if (lent.size() < keyboard.spares.size()) {
        spare = keyboard.spares[lent.size()];
    } else {
        spare = lent.front().first;
        lent.erase(lent.begin());
    }
    lent.emplace_back(spare, keysym);
    // Written down first: a crash after the change leaves the note of what to give back.
    if (!m_journal.write(lent)) {
        return std::nullopt;
    }
    // The keysym fills every column of the key, so the stroke needs no Shift whatever level is in
    // force.
    std::vector<xcb_keysym_t> symbols(keyboard.keysymsPerKey, keysym);
    xcb_change_keyboard_mapping(keyboard.x, 1, spare, keyboard.keysymsPerKey, symbols.data());
    keyboard.lent = std::move(lent);
    return Stroke{spare, false};
}

void XTestKeyPosting::restoreSpareKeys() {
    // The timer may fire after the connection was dropped or after the spares were already given
    // back; both leave nothing to do.
    if (!m_keyboard || m_keyboard->lent.empty()) {
        return;
    }
    std::vector<xcb_keysym_t> none(m_keyboard->keysymsPerKey, 0);
    for (const auto& [spare, keysym] : m_keyboard->lent) {
        xcb_change_keyboard_mapping(m_keyboard->x, 1, spare, m_keyboard->keysymsPerKey,
                                    none.data());
    }
    m_keyboard->lent.clear();
    // Nothing here waits for a reply, so the requests must be flushed or they could sit in the
    // buffer while the app is idle.
    xcb_flush(m_keyboard->x);
    m_journal.clear();
}

// False can also come after some events have been posted, when a later part finds no room or the
// connection breaks. m_pressed then still names the keys that went down without a release.
bool XTestKeyPosting::send(const std::vector<std::pair<std::uint8_t, bool>>& events) {
    std::vector<KeyEvent> entries;
    entries.reserve(events.size());
    for (const auto& [key, down] : events) {
        entries.push_back(KeyEvent{X11TapKeys::ledgerCode(key), down, {}});
    }
    // Larger than the ledger: in parts, so each part is written down before it is posted.
    for (std::size_t start = 0; start < events.size(); start += PostLedger::capacity / 2) {
        const std::size_t end = std::min(events.size(), start + PostLedger::capacity / 2);
        // A full ledger means the tap has not seen our last keys yet: give it a moment, as a
        // key it has not written down would break the run.
        const double patience = m_now() + ledgerWait;
        // Each part gets its own ledgerWait, measured from its first try. The thread blocks here,
        // sleeping 1 ms between tries.
        while (!m_ledger->record(std::span(entries).subspan(start, end - start), m_now())) {
            if (m_now() > patience) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::size_t i = start; i < end; ++i) {
            const auto& [key, down] = events[i];
            // The time argument of a fake input is a delay, and XCB_CURRENT_TIME is 0, so the
            // server adds none.
            xcb_test_fake_input(m_keyboard->x, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key,
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            // Noted as soon as the event is queued, not once it is confirmed, so a key pressed
            // just before the connection broke is still released later.
            down ? (void)m_pressed.insert(key) : (void)m_pressed.erase(key);
        }
    }
    // A round trip: the server has taken every event, or the connection is gone.
    const XcbPointer<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_keyboard->x, xcb_get_input_focus(m_keyboard->x), nullptr));
    if (!sync || xcb_connection_has_error(m_keyboard->x)) {
        return false;
    }
    return true;
}

// A press looks up all strokes before sending any event, so a character without a stroke fails the
// post before part of the text is typed. A release goes through the same connection and keysym
// checks but posts nothing.
bool XTestKeyPosting::post(const KeyEvent& event) {
    // The poster wrote the planned key; the tap will see X keys, which are written below.
    m_ledger->withdraw(event.keyCode, event.down);
    if (!connected()) {
        return false;
    }
    drainEvents();
    if (m_keyboard->stale && !m_keyboard->reload()) {
        return false;
    }
    // Read afresh for each post, since the lookup depends on the locks and the group in force now.
    if (!m_keyboard->readState()) {
        return false;
    }
    std::vector<std::uint32_t> keysyms;
    if (event.keyCode == KeyEventPlan::deleteKey) {
        keysyms.push_back(backSpace);
    } else if (event.keyCode == KeyEventPlan::returnKey) {
        keysyms.push_back(returnKey);
    } else {
        for (const char32_t c : event.text.toUcs4()) {
            const xkb_keysym_t keysym = xkb_utf32_to_keysym(c);
            if (keysym == XKB_KEY_NoSymbol) {
                return false;
            }
            keysyms.push_back(keysym);
        }
    }
    // The whole key is typed on its press; its release has nothing left to do.
    if (!event.down) {
        return true;
    }
    // Looked up at the first character that needs it and reused for the rest of this post.
    std::optional<Stroke> shift;
    std::vector<std::pair<std::uint8_t, bool>> events;
    for (const std::uint32_t keysym : keysyms) {
        const std::optional<Stroke> stroke = strokeFor(keysym);
        if (!stroke) {
            return false;
        }
        if (stroke->shift) {
            if (!shift) {
                shift = strokeFor(shiftLeft);
            }
            // A Shift key that itself needed Shift could not be pressed first, so that case fails.
            if (!shift || shift->shift) {
                return false;
            }
            // Shift wraps each character on its own. On a US layout, Ab becomes Shift down, a
            // down, a up, Shift up, b down, b up.
            events.emplace_back(shift->key, true);
        }
        events.emplace_back(stroke->key, true);
        events.emplace_back(stroke->key, false);
        if (stroke->shift) {
            events.emplace_back(shift->key, false);
        }
    }
    if (!m_keyboard->lent.empty()) {
        // Started before sending, so the spares are given back even if the send fails.
        m_restore.start();
    }
    return send(events);
}

} // namespace kestrune
