#pragma once

#include "MorseApp/TypeAnywhere/RunEnd.h"
#include "MorseCore/TypingPlan.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// Where Type Anywhere's posts go. Main thread.
class TypingSink {
public:
    virtual ~TypingSink() = default;

    // Performs the posts in order and answers how many were wholly performed: all of them, or
    // the index of the first that was refused or failed. A refused post is never counted as
    // typed, so the controller can abandon the run instead of trusting its ledger.
    virtual int post(const std::vector<TypedPost>& posts) = 0;
    // The controller ends the current typing run.
    virtual void endRun(RunEnd end) = 0;
    // The text collected in the current run, for a sink that collects it.
    virtual std::optional<QString> runText() const { return std::nullopt; }
};

// Types nothing: the sink of launches in which Type Anywhere must not act.
class DroppingSink final : public TypingSink {
public:
    int post(const std::vector<TypedPost>& posts) override {
        return static_cast<int>(posts.size());
    }
    void endRun(RunEnd) override {}
};

// Collects a run's text and puts it on the clipboard when the run ends (but for a command
// chord, which may be the user's own copy or paste).
class ClipboardSink final : public TypingSink {
public:
    // `setClipboard` replaces the clipboard's contents with plain text.
    explicit ClipboardSink(std::function<void(const QString&)> setClipboard);

    int post(const std::vector<TypedPost>& posts) override;
    void endRun(RunEnd end) override;
    std::optional<QString> runText() const override { return m_text; }

private:
    std::function<void(const QString&)> m_setClipboard;
    QString m_text;
};

} // namespace kestrune
