#pragma once

#include "MorseCore/AnywhereSettings.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/KeyBinding.h"
#include "MorseCore/SoundSettings.h"
#include "MorseCore/TranscribeDirection.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace kestrune {

// Everything the user chooses, as kept in "settings.json". A plain value: the settings store
// holds the live copy.
struct AppSettings {
    // The only version this build reads, and the one it writes.
    static constexpr std::int64_t fileVersion = 1;
    // The character speed the instrument accepts, in words per minute.
    static constexpr double minWPM = 5;
    static constexpr double maxWPM = 40;
    // What a speed that is not finite becomes.
    static constexpr double fallbackWPM = 15;
    static constexpr double defaultWPM = 18;
    static constexpr double defaultEffectiveWPM = 8;
    // The least gap between the character speed and a kept effective speed.
    static constexpr double effectiveGap = 1;

    InstrumentSettings instrument{MorseTiming(defaultWPM, defaultEffectiveWPM),
                                  KeyingMode::makeStraight()};
    SoundSettings sound;
    KeyBinding binding;
    QString finish = QStringLiteral("silver");
    AnywhereSettings anywhere;
    TranscribeDirection transcribeDirection = TranscribeDirection::morseToText;

    // Why a file did not read: a version this build does not know (none when the file names
    // none), or a value that cannot be decoded.
    struct ReadError {
        enum class Kind { unknownVersion, undecodable };

        Kind kind = Kind::undecodable;
        std::optional<std::int64_t> version; // unknownVersion
        DecodeError decode;                  // undecodable

        static ReadError makeUnknownVersion(std::optional<std::int64_t> version) {
            return {Kind::unknownVersion, version, {}};
        }
        static ReadError makeUndecodable(DecodeError error) {
            return {Kind::undecodable, std::nullopt, std::move(error)};
        }

        // "unknown version 2", "no version", or the decoding error's description.
        std::string description() const;
        friend bool operator==(const ReadError&, const ReadError&) = default;
    };

    // Whether a finish identifier names one of the machine's finishes.
    using FinishKnown = std::function<bool(const QString& id)>;

    // The nearest timing the instrument accepts: the speed clamped to minWPM...maxWPM (not
    // finite gives fallbackWPM); the effective speed, raised to at least minWPM, kept only when
    // it is finite and at least effectiveGap below that speed.
    static MorseTiming playable(const MorseTiming& timing);

    // Missing or null members take their defaults; see the file's rules for what is clamped,
    // what falls back and what makes the whole file unreadable.
    static std::expected<AppSettings, ReadError> fromJson(const JsonReader& json,
                                                          const FinishKnown& finishKnown);
    // The whole file's bytes: anything that is not a JSON object fails as undecodable.
    static std::expected<AppSettings, ReadError> read(const QByteArray& bytes,
                                                      const FinishKnown& finishKnown);

    // All seven keys, "version" 1 among them. Fails, naming the field, only for a number that
    // is not finite, which JSON cannot hold.
    std::expected<nlohmann::json, std::string> toJson() const;
    // The file's bytes: pretty-printed, keys sorted, ending in a line break.
    std::expected<QByteArray, std::string> encode() const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace kestrune
