#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kestrune {

// The sentences that several places build from numbers and names, so that the same number always
// reads the same way. English only. Numbers are written without the locale: whole numbers in
// decimal without grouping, "rounded" meaning to the nearest whole number with halves away from
// zero. Any thread.
namespace Copy {

// " · ": between the parts of a summary line.
inline constexpr char16_t dotSeparator[] = u" \u00B7 ";

namespace Course {
// Up to six names joined by blanks; from seven on the first six, " and ", the rest's count
// and " more".
QString few(const QStringList& names);
} // namespace Course

namespace Home {
QString chapter(int chapter, const QStringList& names); // "Chapter 3: K M"
QString focus(const QStringList& names, int chapter);   // "Practise K M to open chapter 4"
} // namespace Home

namespace Lesson {
QString keepPractising(const QStringList& names, int toOpen); // every name, never shortened
QString beats(const MorseCode& code);                         // "dah-di-dah-dit"
QString grade(bool correct, int off, double wpm);
// Each part only when its total is at least 1; empty when neither is.
QString summary(std::pair<int, int> send, std::pair<int, int> words);
QString wpm(double speed);
} // namespace Lesson

namespace Practice {
QString speed(double speed);
QString toReview(int count);
// Whole seconds as minutes and two-digit seconds; a negative time reads "0:00".
QString clock(double seconds);
QString farnsworth(double effectiveSpeed); // "spaced at 8"
} // namespace Practice

namespace Onboarding {
QString hertz(double pitch);
} // namespace Onboarding

namespace Progress {
QString summary(std::optional<double> wpm, int days);
QString detail(const QString& label, int right, int of, std::optional<double> seconds,
               std::optional<double> wpm);
QString tileLabel(const QString& label, std::optional<int> percent);
} // namespace Progress

namespace Transcribe {
QString noCode(const QStringList& characters);
} // namespace Transcribe

namespace Share {
QString percent(double fraction); // 0.376 gives "38 percent"
// The line under the name on shared pictures: "for Linux".
QString platform();
// Why a tape image was not made.
QString nothingOnTheTape();  // "There’s nothing on the tape to share yet."
QString imageNotMade();      // "The tape image can’t be made on this computer right now. …"
QString imageTooLong();      // "This tape is too long for one image. …"
QString audioNotMade();      // "The audio can’t be made on this computer right now. …"
QString videoNotMade();      // "The video can’t be made on this computer right now. …"
QString videoFirstSeconds(); // "The video shows the first 30 seconds."
QString cannotSaveThere();   // "The file can’t be saved there. Choose another folder."
} // namespace Share

namespace Write {
QString wpm(double speed);
QString hertz(double pitch);
} // namespace Write

} // namespace Copy

} // namespace kestrune
