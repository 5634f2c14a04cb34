/*
 * Builds the application's English sentences from numbers, names and flags. The functions keep no
 * state; speeds, pitches and fractions are rounded in one helper, and lists of names are joined
 * with blanks. Several functions borrow their wording from another, so a change to Lesson::wpm
 * also shows in Practice::speed and Write::wpm, and a change to Course::few in Home::focus and
 * Transcribe::noCode. Empty lists are not refused: the sentence then simply has nothing where the
 * names would stand.
 */
#include "MorseApp/Kit/Copy.h"

#include "MorseCore/Numbers.h"

#include <cmath>

namespace kestrune::Copy {

namespace {

constexpr qsizetype fewLimit = 6;

QString rounded(double value) {
    return Numbers::wholeText(value);
}

QString number(long long value) {
    return QString::number(value);
}

// No length is passed, so the text is read up to the array's terminating zero.
QString separator() {
    return QString::fromUtf16(dotSeparator);
}

} // namespace

// The size test has to come first, because first() needs that many names to be there. Eight names
// give the first six and "and 2 more".
QString Course::few(const QStringList& names) {
    if (names.size() <= fewLimit) {
        return names.join(u' ');
    }
    return names.first(fewLimit).join(u' ') + QStringLiteral(" and ") +
           number(names.size() - fewLimit) + QStringLiteral(" more");
}

QString Home::chapter(int chapter, const QStringList& names) {
    return QStringLiteral("Chapter ") + number(chapter) + QStringLiteral(": ") + names.join(u' ');
}

QString Home::focus(const QStringList& names, int chapter) {
    return QStringLiteral("Practise ") + Course::few(names) + QStringLiteral(" to open chapter ") +
           number(chapter);
}

QString Lesson::keepPractising(const QStringList& names, int toOpen) {
    return QStringLiteral("Keep practising ") + names.join(u' ') +
           QStringLiteral(" to open chapter ") + number(toOpen) + u'.';
}

// A dit is spoken "di" unless it ends the code: three dits give "di-di-dit", a single one "dit".
// An empty code gives an empty string.
QString Lesson::beats(const MorseCode& code) {
    QStringList words;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == MorseSymbol::dah) {
            words.append(QStringLiteral("dah"));
        } else {
            words.append(i + 1 == code.size() ? QStringLiteral("dit") : QStringLiteral("di"));
        }
    }
    return words.join(u'-');
}

// The count picks one of three wordings so that 1 gets its singular; false, 2 and 17.6 give "Not
// read, 2 elements off, 18 WPM".
QString Lesson::grade(bool correct, int off, double wpm) {
    QString timing;
    if (off == 0) {
        timing = QStringLiteral("every element in time");
    } else if (off == 1) {
        timing = QStringLiteral("1 element off");
    } else {
        timing = number(off) + QStringLiteral(" elements off");
    }
    return (correct ? QStringLiteral("Read right") : QStringLiteral("Not read")) +
           QStringLiteral(", ") + timing + QStringLiteral(", ") + rounded(wpm) +
           QStringLiteral(" WPM");
}

// The totals decide what appears, not the scores: (0, 5) and (0, 0) give "Letters 0 of 5", with no
// separator after it.
QString Lesson::summary(std::pair<int, int> send, std::pair<int, int> words) {
    QStringList parts;
    if (send.second >= 1) {
        parts.append(QStringLiteral("Letters ") + number(send.first) + QStringLiteral(" of ") +
                     number(send.second));
    }
    if (words.second >= 1) {
        parts.append(QStringLiteral("Words ") + number(words.first) + QStringLiteral(" of ") +
                     number(words.second));
    }
    return parts.join(separator());
}

QString Lesson::wpm(double speed) {
    return rounded(speed) + QStringLiteral(" WPM");
}

QString Practice::speed(double speed) {
    return Lesson::wpm(speed);
}

// Zero takes the plural: "0 characters to review".
QString Practice::toReview(int count) {
    return count == 1 ? QStringLiteral("1 character to review")
                      : number(count) + QStringLiteral(" characters to review");
}

QString Practice::clock(double seconds) {
    // Not a number and negative times read as none; a time beyond a lifetime is held there.
    constexpr double longest = 1e12;
    // Not a number is tested apart because std::min would pass it through, and converting it to an
    // integer is undefined. The upper limit comes before the cast for the same reason: infinity
    // does not fit a long long, 1e12 does.
    const double floored = std::isnan(seconds) ? 0 : std::floor(std::min(seconds, longest));
    const long long whole = floored < 0 ? 0 : static_cast<long long>(floored);
    // Minutes are not split into hours: 125.9 seconds read "2:05" and 3700 seconds "61:40".
    return number(whole / 60) + u':' + QStringLiteral("%1").arg(whole % 60, 2, 10, QChar(u'0'));
}

QString Practice::farnsworth(double effectiveSpeed) {
    return QStringLiteral("spaced at ") + rounded(effectiveSpeed);
}

QString Onboarding::hertz(double pitch) {
    return rounded(pitch) + QStringLiteral(" Hz");
}

// A missing speed is put into words, not left out, so the line has two parts in either case: no
// speed and one day give "No speed yet · 1 day practised".
QString Progress::summary(std::optional<double> wpm, int days) {
    const QString speed =
        wpm ? QStringLiteral("Current speed ") + rounded(*wpm) + QStringLiteral(" WPM")
            : QStringLiteral("No speed yet");
    const QString practised =
        days == 1 ? QStringLiteral("1 day") : number(days) + QStringLiteral(" days");
    return speed + separator() + practised + QStringLiteral(" practised");
}

// The keyed part is there in either case and the other two follow only when they have a value. K
// with 3 of 4, 18 WPM and no seconds gives "K: 3 of 4 keyed right, sent at 18 WPM". When the total
// is 0 the count of right ones is ignored.
QString Progress::detail(const QString& label, int right, int of, std::optional<double> seconds,
                         std::optional<double> wpm) {
    QStringList parts;
    parts.append(of == 0 ? QStringLiteral("not keyed yet")
                         : number(right) + QStringLiteral(" of ") + number(of) +
                               QStringLiteral(" keyed right"));
    if (wpm) {
        parts.append(QStringLiteral("sent at ") + rounded(*wpm) + QStringLiteral(" WPM"));
    }
    if (seconds) {
        parts.append(Numbers::fixedText(*seconds, 1) + QStringLiteral(" s to copy by ear"));
    }
    return label + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

// Tests whether there is a value, not whether it is zero: 0 reads "0 percent", and only an absent
// value reads "not met yet".
QString Progress::tileLabel(const QString& label, std::optional<int> percent) {
    return percent ? label + QStringLiteral(", ") + number(*percent) + QStringLiteral(" percent")
                   : label + QStringLiteral(", not met yet");
}

QString Transcribe::noCode(const QStringList& characters) {
    return QStringLiteral("Morse has no code for ") + Course::few(characters) + u'.';
}

// The fraction is not held to the range 0 to 1: 1.2 gives "120 percent".
QString Share::percent(double fraction) {
    return rounded(fraction * 100) + QStringLiteral(" percent");
}

QString Share::platform() {
    return QStringLiteral("for Linux");
}

QString Share::nothingOnTheTape() {
    return QStringLiteral("There\u2019s nothing on the tape to share yet.");
}

QString Share::imageNotMade() {
    return QStringLiteral(
        "The tape image can\u2019t be made on this computer right now. Try again in a moment.");
}

QString Share::imageTooLong() {
    return QStringLiteral(
        "This tape is too long for one image. Share it as audio or a video instead.");
}

QString Share::audioNotMade() {
    return QStringLiteral(
        "The audio can\u2019t be made on this computer right now. Try again in a moment.");
}

QString Share::videoNotMade() {
    return QStringLiteral("The video can\u2019t be made on this computer right now. Try again, "
                          "or share the tape image.");
}

QString Share::videoFirstSeconds() {
    // The 30 is part of the text and not computed, so it has to be kept equal to the video's
    // length by hand.
    return QStringLiteral("The video shows the first 30 seconds.");
}

QString Share::cannotSaveThere() {
    return QStringLiteral("The file can\u2019t be saved there. Choose another folder.");
}

QString Write::wpm(double speed) {
    return Lesson::wpm(speed);
}

QString Write::hertz(double pitch) {
    return Onboarding::hertz(pitch);
}

} // namespace kestrune::Copy
