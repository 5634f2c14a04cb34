/*
 * Compares the sentences built for the screens with their exact wording, mostly through one table
 * of got and wanted strings. The table mixes ordinary values with the edges: empty lists, zero
 * counts, absent measurements, ties in rounding, negative and not-a-number times. Two smaller
 * tests pin the separator that the table itself borrows, and the number format under a locale with
 * a decimal comma.
 */
#include "MorseApp/Kit/Copy.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

namespace kestrune {
namespace {

constexpr MorseSymbol dit = MorseSymbol::dit;
constexpr MorseSymbol dah = MorseSymbol::dah;

// The expected strings are built from the constant under test, so the table alone would not notice
// a changed separator; the byte comparison further down does.
const QString dot = QString::fromUtf16(Copy::dotSeparator);

TEST(Copy, EverySentenceReadsAsWritten) {
    const QStringList eight{"A", "B", "C", "D", "E", "F", "G", "H"};
    struct Case {
        QString got;
        QString want;
    };
    // Several rows sit on a boundary. A list is cut after six entries, so seven give "and 1 more".
    // A dit is "di" except at the end of a code. Ties round up: 650.5 gives 651 and 1.25 gives
    // 1.3, where rounding to even would give 650 and 1.2. The clock drops fractions instead, 65.7
    // becoming 1:05, and has no hours: 3725 is 62 * 60 + 5.
    const Case cases[] = {
        {Copy::Course::few(eight), "A B C D E F and 2 more"},
        {Copy::Course::few({"A", "B"}), "A B"},
        {Copy::Course::few({"A", "B", "C", "D", "E", "F"}), "A B C D E F"},
        {Copy::Course::few({"A", "B", "C", "D", "E", "F", "G"}), "A B C D E F and 1 more"},
        {Copy::Course::few({}), ""},
        {Copy::Home::chapter(3, {"K", "M"}), "Chapter 3: K M"},
        {Copy::Home::chapter(3, {}), "Chapter 3: "},
        {Copy::Home::focus(eight, 5), "Practise A B C D E F and 2 more to open chapter 5"},
        {Copy::Lesson::keepPractising(eight, 5),
         "Keep practising A B C D E F G H to open chapter 5."},
        {Copy::Lesson::beats({dah, dit, dah, dit}), "dah-di-dah-dit"},
        {Copy::Lesson::beats({dit, dit, dit}), "di-di-dit"},
        {Copy::Lesson::beats({dit, dah}), "di-dah"},
        {Copy::Lesson::beats({dit}), "dit"},
        {Copy::Lesson::beats({}), ""},
        {Copy::Lesson::grade(true, 0, 12.4), "Read right, every element in time, 12 WPM"},
        {Copy::Lesson::grade(false, 3, 12.4), "Not read, 3 elements off, 12 WPM"},
        {Copy::Lesson::grade(true, 1, 17.5), "Read right, 1 element off, 18 WPM"},
        {Copy::Lesson::summary({7, 9}, {2, 3}), "Letters 7 of 9" + dot + "Words 2 of 3"},
        {Copy::Lesson::summary({7, 9}, {0, 0}), "Letters 7 of 9"},
        {Copy::Lesson::summary({0, 0}, {1, 2}), "Words 1 of 2"},
        {Copy::Lesson::summary({0, 0}, {0, 0}), ""},
        {Copy::Lesson::wpm(17.5), "18 WPM"},
        {Copy::Practice::speed(20.49), "20 WPM"},
        {Copy::Write::wpm(12), "12 WPM"},
        {Copy::Onboarding::hertz(600.4), "600 Hz"},
        {Copy::Write::hertz(650.5), "651 Hz"},
        {Copy::Practice::toReview(1), "1 character to review"},
        {Copy::Practice::toReview(0), "0 characters to review"},
        {Copy::Practice::toReview(12), "12 characters to review"},
        {Copy::Practice::clock(65.7), "1:05"},
        {Copy::Practice::clock(300), "5:00"},
        {Copy::Practice::clock(-3), "0:00"},
        {Copy::Practice::clock(3725), "62:05"},
        {Copy::Practice::clock(std::nan("")), "0:00"},
        {Copy::Practice::farnsworth(7.5), "spaced at 8"},
        {Copy::Progress::summary(17.6, 1), "Current speed 18 WPM" + dot + "1 day practised"},
        {Copy::Progress::summary(std::nullopt, 0), "No speed yet" + dot + "0 days practised"},
        {Copy::Progress::summary(std::nullopt, 4), "No speed yet" + dot + "4 days practised"},
        {Copy::Progress::detail("K", 3, 5, 1.26, 12.0),
         "K: 3 of 5 keyed right, sent at 12 WPM, 1.3 s to copy by ear"},
        {Copy::Progress::detail("K", 0, 0, std::nullopt, std::nullopt), "K: not keyed yet"},
        {Copy::Progress::detail("E", 0, 0, 1.25, std::nullopt),
         "E: not keyed yet, 1.3 s to copy by ear"},
        {Copy::Progress::tileLabel("K", 40), "K, 40 percent"},
        {Copy::Progress::tileLabel("K", std::nullopt), "K, not met yet"},
        {Copy::Transcribe::noCode({"~", "^"}), "Morse has no code for ~ ^."},
        {Copy::Share::percent(0.376), "38 percent"},
        {Copy::Share::percent(1), "100 percent"},
        {Copy::Share::percent(0.005), "1 percent"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.toStdString(), c.want.toStdString());
    }
}

TEST(Copy, TheDotSeparatorIsASpacedMiddleDot) {
    EXPECT_EQ(dot, QString::fromUtf8("\x20\xC2\xB7\x20"));
}

TEST(Copy, NumbersIgnoreTheLocale) {
    // The suite also runs under a German locale; set it here as well for a direct check.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The string is copied because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = before ? before : "C";
    // On a machine without this locale the call returns null and changes nothing, so the check
    // then runs under the locale already set.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The locale would write 2,3 with a comma. 1234.5 also shows that no thousands separator is
    // put in.
    EXPECT_EQ(Copy::Progress::detail("K", 1, 2, 2.25, 1234.5).toStdString(),
              "K: 1 of 2 keyed right, sent at 1235 WPM, 2.3 s to copy by ear");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace kestrune
