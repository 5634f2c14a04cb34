// AT-SPI's headers come first: Qt's keywords would otherwise rename their fields.
#include <atspi/atspi.h>

#include "MorseApp/TypeAnywhere/Linux/AtspiFocusReader.h"
#include "MorseApp/TypeAnywhere/Linux/SessionReplies.h"

#include "MorseCore/Clock.h"

#include <QString>

#include <cstdlib>
#include <vector>

namespace kestrune {

namespace {

// Gives back one GObject reference, for results the caller owns; a borrowed pointer needs a
// reference of its own before it goes into a Ref.
template <typename T>
struct Unref {
    void operator()(T* object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// One AT-SPI call's error, cleared on each use; `failed()` tells whether the last call failed.
// A call that took about the whole timeout marks the application stalled (stopped or hung).
class Call {
public:
    // Drops the last error and starts the clock for the call about to be made. Each use must be
    // followed by failed(), which takes ownership of the error that call leaves.
    GError** out() {
        m_error.reset();
        m_raw = nullptr;
        m_start = monotonicSeconds();
        return &m_raw;
    }
    bool failed() {
        m_error.reset(m_raw);
        m_raw = nullptr;
        took(m_start);
        return m_error != nullptr;
    }
    void took(double start) {
        // With a timeout of 0.1 s, a call of 0.09 s or longer counts as stalled, and the mark
        // stays for the life of this Call.
        m_stalled = m_stalled || monotonicSeconds() - start >= 0.9 * FocusReading::timeout;
    }
    bool stalled() const { return m_stalled; }

private:
    GError* m_raw = nullptr;
    std::unique_ptr<GError, ErrorFree> m_error;
    double m_start = 0;
    bool m_stalled = false;
};

// `parent` is the base object inside the C struct, not the parent in the accessibility tree. A
// path is unique only within one application's bus connection, so the bus name goes in front.
QString identity(AtspiAccessible* element) {
    const AtspiObject& object = element->parent;
    return QString::fromUtf8(object.app ? object.app->bus_name : "") + QLatin1Char(':') +
           QString::fromUtf8(object.path ? object.path : "");
}

bool hasState(AtspiAccessible* element, AtspiStateType state, Call& call) {
    // This getter reports no GError, so it is timed by hand to let a hang still mark the stall.
    const double start = monotonicSeconds();
    const Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    call.took(start);
    return states && atspi_state_set_contains(states.get(), state);
}

// UTF-16 units of the first `characters` characters of `text`.
class AtspiCaretSource final : public CaretSource {
public:
    // Holds a copy of the text and selection read in caret(), so its answers need no further calls
    // to the application.
    AtspiCaretSource(CaretSelection selection, std::optional<QString> text)
        : m_selection(selection)
        , m_text(std::move(text)) {}

    CaretSelection selection() override { return m_selection; }
    std::optional<QString> string(int location, int length) override {
        if (!m_text || location < 0 || length < 0 || location + length > m_text->size()) {
            return std::nullopt;
        }
        return m_text->mid(location, length);
    }
    std::optional<QString> value() override { return m_text; }

private:
    CaretSelection m_selection;
    std::optional<QString> m_text;
};

} // namespace

struct AtspiFocusReader::Found {
    Ref<AtspiAccessible> element;
    FocusTarget target;
};

AtspiFocusReader::AtspiFocusReader() = default;

// The first call settles the answer and a refusal is kept too, so a failed start is not tried
// again.
bool AtspiFocusReader::available() {
    if (m_available) {
        return *m_available;
    }
    // No bus to find the accessibility bus on: nothing can be read. Joined only at the first
    // read, so that a launch with Type Anywhere off starts no accessibility bus.
    m_available = false;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        return false;
    }
    const int status = atspi_init();
    m_available = status == 0 || status == 1; // 1: made already
    const int timeout = static_cast<int>(FocusReading::timeout * 1000);
    // In milliseconds, here 100. The second value is the allowance for an application that has
    // just started, held to the same bound so that it cannot lengthen a read.
    atspi_set_timeout(timeout, timeout);
    return *m_available;
}

AtspiFocusReader::~AtspiFocusReader() = default;

// Goes from the desktop through applications and windows to the active window, then through its
// elements. Null when no focus is found before the time or the element limit runs out; an
// application whose calls fail is passed over.
std::unique_ptr<AtspiFocusReader::Found> AtspiFocusReader::find() {
    if (!available()) {
        return nullptr;
    }
    // An application that made us wait its timeout on a call (it is stopped or hung) ends the
    // read; a slow but answering one is walked on, within a budget.
    const double start = monotonicSeconds();
    Call call;
    const auto late = [&] { return call.stalled() || monotonicSeconds() - start >= walkBudget; };
    const Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    const int apps = atspi_accessible_get_child_count(desktop.get(), call.out());
    if (call.failed()) {
        return nullptr;
    }
    int visited = 0;
    for (int a = 0; a < apps && !late(); ++a) {
        const Ref<AtspiAccessible> app(
            atspi_accessible_get_child_at_index(desktop.get(), a, call.out()));
        if (call.failed() || !app) {
            continue;
        }
        const int windows = atspi_accessible_get_child_count(app.get(), call.out());
        if (call.failed()) {
            continue;
        }
        for (int w = 0; w < windows && !late(); ++w) {
            Ref<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(app.get(), w, call.out()));
            if (call.failed() || !window || !hasState(window.get(), ATSPI_STATE_ACTIVE, call)) {
                continue;
            }
            // The active window's focused element, breadth first.
            std::vector<Ref<AtspiAccessible>> queue;
            queue.push_back(std::move(window));
            for (std::size_t i = 0; i < queue.size() && visited < walkLimit && !late(); ++i) {
                // The raw pointer stays good while children are added below: growing the queue
                // moves the Refs, not the objects they hold.
                AtspiAccessible* element = queue[i].get();
                ++visited;
                // The window itself, at index 0, is not taken as the focus, only an element
                // beneath it.
                if (i > 0 && hasState(element, ATSPI_STATE_FOCUSED, call)) {
                    auto found = std::make_unique<Found>();
                    found->target.pid = static_cast<std::int32_t>(
                        atspi_accessible_get_process_id(app.get(), call.out()));
                    // Called for its effect: it takes over an error left by the process id call,
                    // so that the error is freed.
                    call.failed();
                    found->target.element = identity(element);
                    // The queue drops its references on return, so the result needs one of its
                    // own.
                    found->element.reset(static_cast<AtspiAccessible*>(g_object_ref(element)));
                    return found;
                }
                const int children = atspi_accessible_get_child_count(element, call.out());
                if (call.failed()) {
                    continue;
                }
                for (int c = 0; c < children; ++c) {
                    Ref<AtspiAccessible> child(
                        atspi_accessible_get_child_at_index(element, c, call.out()));
                    if (!call.failed() && child) {
                        queue.push_back(std::move(child));
                    }
                }
            }
            return nullptr; // one window is active
        }
    }
    return nullptr;
}

// A recent walk is reused even when it found nothing, and then answers none without a second walk.
std::optional<FocusTarget> AtspiFocusReader::focused() {
    // The controller asks about a password field and then for the focus, one after the other:
    // one walk serves both.
    if (!(m_lastAt >= 0 && monotonicSeconds() - m_lastAt < reuse)) {
        m_last = find();
    }
    // A walk is reused once: the next call walks again unless passwordFocused() has made a fresh
    // one. The element itself is kept for caret().
    m_lastAt = -1;
    if (!m_last) {
        return std::nullopt;
    }
    return m_last->target;
}

// Walks afresh each time and stamps the moment for focused(). With no focus found, or a role that
// cannot be read, the answer is false.
bool AtspiFocusReader::passwordFocused() {
    m_last = find();
    m_lastAt = monotonicSeconds();
    if (!m_last) {
        return false;
    }
    Call call;
    const AtspiRole role = atspi_accessible_get_role(m_last->element.get(), call.out());
    return !call.failed() && role == ATSPI_ROLE_PASSWORD_TEXT;
}

// The kept element serves as long as it matches the target, whatever its age. Otherwise one new
// walk is made, and a focus that has moved on gives null.
std::unique_ptr<CaretSource> AtspiFocusReader::caret(const FocusTarget& target) {
    if (!m_last || !(m_last->target == target)) {
        m_last = find();
        if (!m_last || !(m_last->target == target)) {
            return nullptr;
        }
    }
    AtspiAccessible* element = m_last->element.get();
    const Ref<AtspiText> text(atspi_accessible_get_text_iface(element));
    if (!text) {
        return nullptr;
    }
    Call call;
    const int count = atspi_text_get_character_count(text.get(), call.out());
    if (call.failed()) {
        // With neither a selection nor a text, CaretText::before answers none.
        return std::make_unique<AtspiCaretSource>(CaretSelection::makeMissing(), std::nullopt);
    }
    gchar* raw = atspi_text_get_text(text.get(), 0, count, call.out());
    std::optional<QString> value;
    if (!call.failed() && raw) {
        value = QString::fromUtf8(raw);
    }
    g_free(raw);
    const int caretAt = atspi_text_get_caret_offset(text.get(), call.out());
    if (call.failed()) {
        // A text that was read is still handed over, so that CaretText::before answers an empty
        // string rather than none.
        return std::make_unique<AtspiCaretSource>(CaretSelection::makeMissing(), value);
    }
    const QString& whole = value ? *value : QString();
    std::optional<std::pair<int, int>> selected;
    const int selections = atspi_text_get_n_selections(text.get(), call.out());
    if (!call.failed() && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, call.out());
        if (!call.failed() && range) {
            selected = std::pair(range->start_offset, range->end_offset);
        }
        g_free(range);
    }
    // AT-SPI offsets count characters and a CaretSelection counts UTF-16 units, so the text goes
    // along with the offsets: just after a leading emoji outside the basic plane, the caret is at
    // character 1 but at unit 2.
    return std::make_unique<AtspiCaretSource>(
        SessionReplies::caretSelection(whole, caretAt, selected), value);
}

} // namespace kestrune
