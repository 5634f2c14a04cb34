// progress.json as the progress store reads it, then the questions the Learn place asks of it at
// start-up; a record that reads writes and reads back the same, with nothing dropped.

#include "FuzzSupport.h"

#include "MorseApp/Stores/ProgressStore.h"
#include "MorseCore/Course.h"
#include "MorseCore/DroppedPieces.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/LearnProgress.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace kestrune;

namespace {

// The store's steps from bytes to a record: none where the store starts fresh or sets the file
// aside.
std::optional<LearnProgress> read(const QByteArray& bytes, DroppedPieces& dropped) {
    const nlohmann::json json = fuzz::parsed(bytes);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto version = JsonReader(json).optionalExactInteger("version");
    if (!version || !*version || **version > LearnProgress::fileVersion) {
        return std::nullopt;
    }
    auto migrated = LearnProgress::migrate(json, **version);
    if (!migrated) {
        return std::nullopt;
    }
    auto progress = LearnProgress::fromJson(JsonReader(*migrated, {}, &dropped));
    if (!progress) {
        return std::nullopt;
    }
    return *std::move(progress);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DroppedPieces dropped;
    const auto progress = read(fuzz::bytes(data, size), dropped);
    if (!progress) {
        return 0;
    }

    const Course& course = Course::standard();
    const int chapter = progress->suggestedChapter(course);
    static_cast<void>(progress->needs(chapter, course));
    static_cast<void>(progress->isUnlocked(chapter + 1, course));
    static_cast<void>(progress->courseDone(course));
    static_cast<void>(progress->focus(course));
    static_cast<void>(progress->currentWPM());

    const auto encoded = ProgressStore::encode(*progress);
    fuzz::require(encoded.has_value(), "a record that reads also writes");
    DroppedPieces droppedAgain;
    const auto again = read(*encoded, droppedAgain);
    fuzz::require(again.has_value(), "a written record reads");
    fuzz::require(droppedAgain.count() == 0, "a written record reads whole");
    fuzz::require(*again == *progress, "a record reads back unchanged");
    return 0;
}
