#pragma once

#include "MorseCore/StoredFile.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/SessionTape.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace kestrune {

// The Write tab's unsaved message.
struct WriteDraft {
    QString text;
    QString mode; // as the Write tab writes it ("type", "key"); read back as any text
    bool keyed = false;
    bool typed = false;
    std::optional<SessionTape> tape;

    nlohmann::json toJson() const;
    // Every field but "tape" is required; a tape that does not read fails the whole entry.
    static Decoded<WriteDraft> fromJson(const JsonReader& json);

    friend bool operator==(const WriteDraft&, const WriteDraft&) = default;
};

// What the Write tab hands over when drafts are saved. `tape` is called on the drafts thread,
// so it must be safe to call from any thread.
struct WriteDraftSource {
    QString text;
    QString mode;
    bool keyed = false;
    bool typed = false;
    std::function<std::optional<SessionTape>()> tape;
};

// The Transcribe tab's input.
struct TranscribeDraft {
    QString morse;
    std::optional<QString> text; // none when empty

    nlohmann::json toJson() const;
    static Decoded<TranscribeDraft> fromJson(const JsonReader& json);

    friend bool operator==(const TranscribeDraft&, const TranscribeDraft&) = default;
};

// The content of "draft.json". A plain value; safe to copy between threads.
struct Drafts {
    // The file's "version" is missing (none) or not the one this program reads.
    using FileError = FileVersionError;
    using ReadError = StoredReadError;

    static constexpr std::int64_t fileVersion = 1;

    std::optional<WriteDraft> write;
    std::optional<TranscribeDraft> transcribe;

    // {"version": 1} plus each draft there is.
    nlohmann::json toJson() const;
    // The file fails as a whole when it is no object or its "version" is not exactly the integer
    // 1; an entry that does not read costs that entry alone.
    static std::expected<Drafts, ReadError> fromJson(const JsonReader& json);
    static QString describe(const ReadError& error);

    friend bool operator==(const Drafts&, const Drafts&) = default;
};

} // namespace kestrune
