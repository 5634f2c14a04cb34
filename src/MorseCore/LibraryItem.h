#pragma once

#include "MorseCore/StoredFile.h"
#include "MorseCore/JsonReader.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/SessionTape.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace kestrune {

// What kind of work a Library item is.
enum class LibraryKind { message, transcript };

// Where a Library item came from. `microphone`, `thisMac` and `file` are retired: still read and
// listed, never made.
enum class LibrarySource { keyed, typed, mixed, welcome, microphone, thisMac, file, pasted };

inline constexpr std::array<LibraryKind, 2> allLibraryKinds{LibraryKind::message,
                                                            LibraryKind::transcript};
inline constexpr std::array<LibrarySource, 8> allLibrarySources{
    LibrarySource::keyed,      LibrarySource::typed,   LibrarySource::mixed, LibrarySource::welcome,
    LibrarySource::microphone, LibrarySource::thisMac, LibrarySource::file,  LibrarySource::pasted};
inline constexpr std::array<LibrarySource, 3> retiredLibrarySources{
    LibrarySource::microphone, LibrarySource::thisMac, LibrarySource::file};

// The raw values stored in item files: "message", "transcript"; "keyed", "thisMac", ...
QString rawValue(LibraryKind kind);
QString rawValue(LibrarySource source);
// None for any text that is not exactly a raw value (case matters).
std::optional<LibraryKind> libraryKind(QStringView raw);
std::optional<LibrarySource> librarySource(QStringView raw);
// One of `retiredLibrarySources`.
bool isRetired(LibrarySource source);

// One saved message or transcript of the Library. A plain value with no knowledge of files: it
// owns the rules every maker and reader shares (name cleaning, millisecond dates and their text,
// the lenient reading of an item file). Safe to copy between threads; one thread at a time.
struct LibraryItem {
    // Why an item file is not read as an item of this version: the version it holds, or none when
    // it holds no version. A store lists such a file and never writes over it.
    using FileError = FileVersionError;

    // A file that is no JSON object or whose "version" is not an integer fails with the decode
    // error; a version other than `fileVersion` with the file error.
    using ReadError = StoredReadError;

    // The only item file version read as an item, and the one written.
    static constexpr std::int64_t fileVersion = 1;
    // The most user-perceived characters a name keeps.
    static constexpr qsizetype nameLimit = 80;

    QUuid id;
    LibraryKind kind = LibraryKind::message;
    LibrarySource source = LibrarySource::keyed;
    QString name; // cleaned, never empty
    QString text;
    QDateTime created;  // UTC, whole milliseconds (see heldDate)
    QDateTime modified; // UTC, whole milliseconds (see heldDate)
    SessionTape tape;
    std::optional<MorseTiming> timing;

    // The name is cleanName(name), or the default name of the text when there is none; the dates
    // go through heldDate and `modified` defaults to `created`. A timing that isUsable() refuses is
    // not kept: it would be dropped by the next read anyway and must not reach a player.
    LibraryItem(QUuid id, LibraryKind kind, LibrarySource source, std::optional<QString> name,
                QString text, QDateTime created, std::optional<QDateTime> modified,
                SessionTape tape, std::optional<MorseTiming> timing);

    // Trimmed of Unicode whitespace at both ends and cut to `nameLimit` grapheme clusters; none
    // when nothing but whitespace is given.
    static std::optional<QString> cleanName(QStringView name);
    // The first four words of the text, cleaned; "Message" or "Transcript" for a text without a
    // word.
    static QString defaultName(QStringView text, LibraryKind kind);

    // The value a date field holds for `date`: in UTC and in whole milliseconds (QDateTime has
    // no finer resolution), an invalid date as 1970-01-01T00:00:00Z, and held within the years
    // 0000 to 9999 that the date text can express, so that every held date writes and reads back
    // unchanged.
    static QDateTime heldDate(const QDateTime& date);
    // "2024-03-09T17:05:42.250Z": always three fraction digits, always UTC, locale-free. The date
    // is taken as heldDate(date).
    static QString isoString(const QDateTime& date);
    // Any RFC 3339 date-time ("T" or "t", "Z", "z" or a "+hh:mm" / "-hh:mm" offset, any number of
    // fraction digits or none, a leap second as the next second), rounded to the nearest
    // millisecond with halves away from zero; none for anything else or outside the years 0000 to
    // 9999 in UTC.
    static std::optional<QDateTime> date(QStringView iso);

    // A finite "wpm" above 0 and, when present, a finite "effectiveWPM" above 0.
    static bool isUsable(const MorseTiming& timing);

    // The top-level object of a file of `version`, ready for fromJson: unchanged for version 1,
    // refused with unknownVersion(version) for any other.
    static std::expected<nlohmann::json, FileError> migrate(nlohmann::json object,
                                                            std::int64_t version);

    // The item file's object; nlohmann keeps the keys sorted. "timing" only when there is one.
    nlohmann::json toJson() const;
    // Lenient: beyond the failures of ReadError, every unusable field falls back, and each one
    // that was present is named in the reader's collector by its path ("kind", "timing",
    // "tape.letters.2"). Keys it does not know are ignored.
    static std::expected<LibraryItem, ReadError> fromJson(const JsonReader& json);

    // Every field; dates as instants, the tape by its stored content.
    friend bool operator==(const LibraryItem&, const LibraryItem&) = default;
};

} // namespace kestrune
