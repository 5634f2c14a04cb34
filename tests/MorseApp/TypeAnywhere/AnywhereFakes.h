/*
 * Replaces what Type Anywhere meets outside itself (display server, focused field, text output,
 * pill window) so that a test can drive it in one process. Events go in through the handler inside
 * FakeTap, and results are read back from public members as text, events and counts. Failures are
 * set up beforehand through members such as trusted, refuseFrom or failAfter. Work queued on the
 * event loop runs in drainMainQueue().
 */
#pragma once

#include "MorseApp/TypeAnywhere/ActivityHolding.h"
#include "MorseApp/TypeAnywhere/FocusReading.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseApp/TypeAnywhere/PillMachine.h"
#include "MorseApp/TypeAnywhere/TapHandler.h"
#include "MorseApp/TypeAnywhere/TapInstalling.h"
#include "MorseApp/TypeAnywhere/TypingSink.h"

#include <QCoreApplication>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::test {

// A tap with the real handler and gate but no display server: the test feeds it events.
class FakeTap final : public TapInstalling {
public:
    explicit FakeTap(std::shared_ptr<PostLedger> ledger, Clock now)
        : handler(std::move(ledger), std::move(now)) {}

    // The attempt is counted before the checks, so refused ones show in installs too. With trusted
    // false the handler stays untouched; with creatable false it has already taken the config and
    // route.
    TapStatus install(const TapGate::Config& config, DecisionAction onDecision,
                      std::function<void()> onReenabled) override {
        ++installs;
        if (!trusted) {
            return TapStatus::notTrusted;
        }
        // The flag is true when installing from the uninstalled state; a repeated install passes
        // false, as update() does.
        handler.setConfig(config, !m_installed);
        handler.setRoute(std::make_shared<const TapHandler::Route>(
            TapHandler::Route{std::move(onDecision), std::move(onReenabled)}));
        if (!creatable) {
            return TapStatus::notCreated;
        }
        m_installed = true;
        return TapStatus::started;
    }
    void update(const TapGate::Config& config) override { handler.setConfig(config, false); }
    void uninstall() override {
        m_installed = false;
        handler.setRoute(nullptr);
    }
    bool isInstalled() const override { return m_installed; }
    bool ownAppActive() const override { return handler.ownAppActive(); }
    void setOwnAppActive(bool active) override { handler.setOwnAppActive(active); }
    void setOwnWindowTakesKeys(bool takes) override { handler.setOwnWindowTakesKeys(takes); }

    TapHandler handler;
    bool trusted = true;
    bool creatable = true;
    int installs = 0;

private:
    bool m_installed = false;
};

// Records what it was asked to type; can refuse from a given post on.
class RecordingSink final : public TypingSink {
public:
    // Stops at the first refusal and returns how many posts of this call went through. The
    // threshold spans calls: with refuseFrom at 2, a first call with three posts returns 2 and the
    // next returns 0.
    int post(const std::vector<TypedPost>& posts) override {
        int done = 0;
        for (const TypedPost& post : posts) {
            if (refuseFrom && accepted >= *refuseFrom) {
                ++refused;
                return done;
            }
            ++accepted;
            ++done;
            if (post.kind == TypedPost::Kind::text) {
                typed += post.text;
            } else {
                // A post that is not text deletes from the end, at most what is there: a count of
                // 3 on "AB" leaves nothing.
                typed.chop(std::min<qsizetype>(post.count, typed.size()));
            }
            all.push_back(post);
        }
        return done;
    }
    void endRun(RunEnd end) override { ends.push_back(end); }

    QString typed;
    std::vector<TypedPost> all;
    std::vector<RunEnd> ends;
    std::optional<int> refuseFrom; // refuse every post once this many were accepted
    int accepted = 0;
    int refused = 0;
};

class FakeCaret final : public CaretSource {
public:
    FakeCaret(CaretSelection selection, std::optional<QString> value, bool ranges)
        : m_selection(selection)
        , m_value(std::move(value))
        , m_ranges(ranges) {}

    CaretSelection selection() override { return m_selection; }
    // Failed reads are counted too. A range may reach the end of the text but not pass it: in
    // "abc", location 1 with length 2 gives "bc", location 2 with length 2 gives none.
    std::optional<QString> string(int location, int length) override {
        ++rangeReads;
        if (!m_ranges || !m_value || location < 0 || location + length > m_value->size()) {
            return std::nullopt;
        }
        return m_value->mid(location, length);
    }
    std::optional<QString> value() override { return m_value; }

    int rangeReads = 0;

private:
    CaretSelection m_selection;
    std::optional<QString> m_value;
    bool m_ranges;
};

// The focus the test sets; the caret is the field's text with the caret at its end.
class FakeFocus final : public FocusReading {
public:
    std::optional<FocusTarget> focused() override { return target; }
    // The caret gets its own copy of the text, so a later change to field shows only in a caret
    // asked for afterwards.
    std::unique_ptr<CaretSource> caret(const FocusTarget&) override {
        if (!field) {
            return nullptr;
        }
        return std::make_unique<FakeCaret>(
            CaretSelection::makeRange(static_cast<int>(field->size()), 0), *field, true);
    }

    std::optional<FocusTarget> target = FocusTarget{42, "field-1"};
    std::optional<QString> field; // none: not a readable text element
};

class RecordingPanel final : public PillHosting {
public:
    void show() override { ++shows; }
    void hide() override { ++hides; }
    void update(const PillModel& model) override { models.push_back(model); }

    int shows = 0;
    int hides = 0;
    std::vector<PillModel> models;
};

class CountingActivity final : public ActivityHolding {
public:
    void begin() override {
        // Repeated begins count once, so begins and ends differ by at most one.
        if (!held) {
            held = true;
            ++begins;
        }
    }
    void end() override {
        if (held) {
            held = false;
            ++ends;
        }
    }

    bool held = false;
    int begins = 0;
    int ends = 0;
};

// The display server's posting: records events, can hold a modifier or refuse events.
class FakeKeyPosting final : public KeyPosting {
public:
    bool awaitModifiersReleased(double timeout) override {
        waits.push_back(timeout);
        return !modifierHeld;
    }
    bool post(const KeyEvent& event) override {
        // A refused event is not recorded, so the size stays at the limit and later posts fail
        // too: with failAfter at 2, the third and fourth are both refused.
        if (failAfter && static_cast<int>(posted.size()) >= *failAfter) {
            return false;
        }
        posted.push_back(event);
        return true;
    }

    bool modifierHeld = false;
    std::optional<int> failAfter;
    std::vector<KeyEvent> posted;
    std::vector<double> waits;
};

// Runs what other threads and the tap's decisions handed to the main queue.
inline void drainMainQueue() {
    // Further passes pick up work queued while an earlier one ran. This does not wait for another
    // thread that has yet to queue something; tests wait for that separately.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace kestrune::test
