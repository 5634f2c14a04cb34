/*
 * Keeps the model of a tape display and decides when its panel shows and hides. Machine commands
 * change the model and a press shows the panel and starts the fade timer. When that timer ends,
 * the panel fades, unless the motor still runs; then the fade waits for a later send() that finds
 * it stopped. Listeners to fading() may ask for a copied notice first, which gets a delay of its
 * own.
 */
#include "MorseApp/TypeAnywhere/PillMachine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

PillMachine::PillMachine(std::shared_ptr<PillHosting> panel, Clock clock, Scheduler schedule)
    : m_panel(panel ? std::move(panel) : std::make_shared<InertPillPanel>())
    , m_clock(std::move(clock))
    , m_schedule(std::move(schedule))
    , m_self(std::make_shared<PillMachine*>(this)) {}

PillMachine::~PillMachine() {
    // Dropping m_self makes the weak pointer in a pending fade callback expire, so it cannot reach
    // this object even if it still runs.
    m_self.reset();
    if (auto cancel = std::exchange(m_cancelFade, nullptr)) {
        cancel();
    }
}

void PillMachine::send(const std::vector<MachineCommand>& commands) {
    if (!commands.empty()) {
        bool changed = false;
        bool pressed = false;
        for (const MachineCommand& command : commands) {
            switch (command.kind) {
            case MachineCommand::Kind::press:
                pressed = true;
                break;
            case MachineCommand::Kind::markStart:
                m_open = command.cm;
                changed = true;
                break;
            case MachineCommand::Kind::markEnd:
                if (m_open) {
                    // The end is held at or after the start: a mark opened at 5 and closed at 4 is
                    // kept as 5 to 5. An end without an open mark adds nothing.
                    m_closed.push_back({*m_open, std::max(*m_open, command.cm)});
                }
                m_open.reset();
                changed = true;
                break;
            case MachineCommand::Kind::glyph:
                m_model.glyphs.push_back({command.text, command.cm});
                changed = true;
                break;
            case MachineCommand::Kind::feed:
                m_motorRunning = command.rate > 0;
                if (command.cm != m_model.feed) {
                    changed = true;
                }
                m_model.feed = command.cm;
                break;
            case MachineCommand::Kind::clearTape:
                m_closed.clear();
                m_open.reset();
                m_model.glyphs.clear();
                changed = true;
                break;
            default:
                break;
            }
        }
        // The whole batch is drawn once, and before the press, so a panel about to appear already
        // has the new tape.
        if (changed) {
            redraw();
        }
        if (pressed) {
            press();
        }
    }
    // Checked even for an empty batch. A press in this batch has cleared m_waitingForStop, so new
    // typing calls off the waiting fade.
    if (!m_motorRunning && m_waitingForStop) {
        if (!m_copiedShown && copiedFirst()) {
            showCopied();
        } else {
            fade();
        }
    }
}

void PillMachine::setPaused(bool paused) {
    if (paused == m_model.paused) {
        return;
    }
    m_model.paused = paused;
    m_panel->update(m_model);
    if (paused) {
        press();
    }
}

void PillMachine::setCurrent(const QString& current) {
    if (current == m_model.current) {
        return;
    }
    m_model.current = current;
    m_panel->update(m_model);
}

// Drops what lies wholly more than tapeKept behind the feed. If tapeKept were 20, a feed of 30
// would drop a mark ending at 9 and keep one from 8 to 12. The open mark is drawn up to the feed
// but stays out of m_closed until its end is known.
void PillMachine::redraw() {
    const double horizon = m_model.feed - tapeKept;
    std::erase_if(m_closed, [horizon](const PillModel::Mark& mark) { return mark.end < horizon; });
    std::erase_if(m_model.glyphs, [horizon](const PillGlyph& glyph) { return glyph.cm < horizon; });
    m_model.marks = m_closed;
    if (m_open) {
        m_model.marks.push_back({*m_open, std::max(m_model.feed, *m_open)});
    }
    m_panel->update(m_model);
}

// Starts the cycle over: a waiting fade and a copied notice are dropped, and the fade delay begins
// again.
void PillMachine::press() {
    m_waitingForStop = false;
    m_copiedShown = false;
    if (m_model.copied) {
        m_model.copied = false;
        m_panel->update(m_model);
    }
    if (!m_isShown) {
        m_isShown = true;
        m_panel->show();
    }
    armFade(fadeAfterPress);
}

// Asks by signal: a slot that calls showCopiedFirst() while fading() is being emitted makes this
// return true. The flag is cleared before and after, so a call made at another time does not
// count.
bool PillMachine::copiedFirst() {
    m_copiedFirst = false;
    emit fading();
    return std::exchange(m_copiedFirst, false);
}

void PillMachine::showCopiedFirst() {
    m_copiedFirst = true;
}

void PillMachine::showCopied() {
    // Marks the notice as given, so when its delay ends idle() fades instead of asking again.
    m_copiedShown = true;
    m_waitingForStop = false;
    m_model.copied = true;
    m_panel->update(m_model);
    armFade(fadeAfterCopied);
}

void PillMachine::armFade(double delay) {
    if (auto cancel = std::exchange(m_cancelFade, nullptr)) {
        cancel();
    }
    const double clamped = std::isnan(delay) ? 0.0 : std::max(delay, 0.0);
    const std::weak_ptr<PillMachine*> weak = m_self;
    m_cancelFade = m_schedule(clamped, [weak] {
        if (const auto self = weak.lock()) {
            (*self)->idle();
        }
    });
}

// Runs when the fade delay ends. With the motor running it arms no new timer; send() finishes the
// job once the feed rate is 0.
void PillMachine::idle() {
    m_cancelFade = nullptr;
    if (!m_isShown) {
        return;
    }
    if (m_motorRunning) {
        m_waitingForStop = true;
        return;
    }
    if (!m_copiedShown && copiedFirst()) {
        showCopied();
        return;
    }
    fade();
}

void PillMachine::fade() {
    if (auto cancel = std::exchange(m_cancelFade, nullptr)) {
        cancel();
    }
    m_waitingForStop = false;
    if (!m_isShown) {
        return;
    }
    // Set before the panel hides and faded() goes out, so a slot that presses again finds the pill
    // hidden and shows it anew.
    m_isShown = false;
    m_copiedShown = false;
    m_panel->hide();
    m_model.copied = false;
    emit faded();
}

} // namespace kestrune
