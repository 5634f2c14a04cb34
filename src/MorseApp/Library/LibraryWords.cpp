/*
 * Turns a library item's kind, origin and creation time into the text shown for it. Times are
 * converted to local time before formatting, and rowValue is composed from kind and dateTime, so a
 * change to either also changes the row's text.
 */
#include "MorseApp/Library/LibraryWords.h"

#include <QLocale>

namespace kestrune {

QString LibraryWords::kind(LibraryKind kind) {
    return kind == LibraryKind::transcript ? QStringLiteral("Transcript")
                                           : QStringLiteral("Message");
}

QString LibraryWords::source(LibrarySource source) {
    switch (source) {
    case LibrarySource::keyed:
        return QStringLiteral("Keyed");
    case LibrarySource::typed:
        return QStringLiteral("Typed");
    case LibrarySource::mixed:
        return QStringLiteral("Keyed and typed");
    case LibrarySource::welcome:
        return QStringLiteral("Your first message");
    case LibrarySource::microphone:
        return QStringLiteral("From the microphone");
    case LibrarySource::thisMac:
        return QStringLiteral("From this computer");
    case LibrarySource::file:
        return QStringLiteral("From an audio file");
    case LibrarySource::pasted:
        return QStringLiteral("From pasted Morse");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new source has no words.
    return {};
}

QString LibraryWords::rowDate(const QDateTime& created) {
    // Converted before date() is taken, since the day can differ: 23:30 UTC on 4 May is 5 May two
    // hours further east.
    return QLocale().toString(created.toLocalTime().date(), QStringLiteral("d MMM"));
}

QString LibraryWords::dateTime(const QDateTime& created) {
    const QDateTime local = created.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString LibraryWords::rowValue(const LibraryRow& row) {
    return kind(row.kind) + QStringLiteral(", ") + dateTime(row.created);
}

} // namespace kestrune
