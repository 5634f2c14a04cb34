#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kestrune {

// The focused element of the application in front: its process and the platform's identity of
// the element (equal identities name the same element).
struct FocusTarget {
    std::int32_t pid = 0;
    QString element;

    friend bool operator==(const FocusTarget&, const FocusTarget&) = default;
};

// The selection of a text element, in UTF-16 units.
struct CaretSelection {
    enum class Kind {
        range,      // the element's selected range
        missing,    // the element gave no selection
        unreadable, // it gave one that is not a range
    };

    Kind kind = Kind::missing;
    int location = 0;
    int length = 0;

    static CaretSelection makeRange(int location, int length) {
        return {Kind::range, location, length};
    }
    static CaretSelection makeMissing() { return {Kind::missing, 0, 0}; }
    static CaretSelection makeUnreadable() { return {Kind::unreadable, 0, 0}; }

    friend bool operator==(const CaretSelection&, const CaretSelection&) = default;
};

// The text and caret of one text element. Every read is bounded by a short timeout; one that
// fails or times out answers nothing. Main thread.
class CaretSource {
public:
    virtual ~CaretSource() = default;
    virtual CaretSelection selection() = 0;
    // The text of a range; none when the element cannot give it.
    virtual std::optional<QString> string(int location, int length) = 0;
    // The element's whole text; none when it has none.
    virtual std::optional<QString> value() = 0;
};

// Reads the focus of the application in front. Main thread.
class FocusReading {
public:
    // Messaging timeout of every read of another application, in seconds.
    static constexpr double timeout = 0.1;

    virtual ~FocusReading() = default;
    // None when nothing is in front or it reports no focused element.
    virtual std::optional<FocusTarget> focused() = 0;
    // The caret of the target's element; none when that element is not one the platform's
    // accessibility can read.
    virtual std::unique_ptr<CaretSource> caret(const FocusTarget& target) = 0;
};

// The text just before a caret.
struct CaretText {
    // At most `limit` UTF-16 units before the caret; empty when there is a selection or no
    // usable caret; none when the element reports neither a selection nor a text.
    static std::optional<QString> before(CaretSource& source, int limit);
};

} // namespace kestrune
