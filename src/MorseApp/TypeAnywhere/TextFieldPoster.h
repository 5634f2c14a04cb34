#pragma once

#include "MorseApp/TypeAnywhere/TypingSink.h"

#include <QString>

#include <memory>

namespace kestrune {

// An editable text view of our own (the permission window's try field), as the try-field sink
// edits it. Ranges are in UTF-16 units. Main thread.
class EditableText {
public:
    struct Range {
        int location = 0;
        int length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    virtual ~EditableText() = default;
    virtual Range selection() const = 0;
    // The whole character (grapheme cluster) that holds the unit at `location`.
    virtual Range composedCharacter(int location) const = 0;
    // Whether the view lets this range be replaced (it may refuse, e.g. past a length limit).
    virtual bool shouldChange(Range range, const QString& replacement) = 0;
    // Replaces the range, puts the caret after the new text and tells the view it changed.
    virtual void replace(Range range, const QString& replacement) = 0;
};

// Types into a text view of our own: text replaces the selection; a backspace deletes the
// selection, or the character before the caret. A change the view refuses stops the posts there
// and is not counted, so that the controller abandons the run instead of trusting a ledger that
// holds text the view never took. Main thread.
class TextFieldPoster final : public TypingSink {
public:
    explicit TextFieldPoster(std::shared_ptr<EditableText> view);

    int post(const std::vector<TypedPost>& posts) override;
    void endRun(RunEnd) override {}

private:
    bool typeText(const QString& text);
    bool deleteBackward();

    std::shared_ptr<EditableText> m_view;
};

} // namespace kestrune
