/*
 * Grades keyed letters against the glyphs asked for. A whole sending is first aligned with its
 * target by edit distance; each pair is then graded element by element, or as missing when no
 * letter was assigned. Correctness comes from the decoded glyph alone, while press and gap lengths
 * feed only the timing share.
 */
#include "MorseCore/SendGrader.h"

#include "MorseCore/MorseTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrune {

namespace {

// Words per minute at a unit of one second: PARIS is 50 units long.
constexpr double wpmAtOneSecond = 1.2;

bool matches(const TimedLetter& letter, const MorseGlyph& target) {
    return letter.glyph.has_value() && *letter.glyph == target;
}

} // namespace

LetterGrade SendGrader::grade(const TimedLetter& letter, const MorseGlyph& target) {
    // A target without a code expects no elements, so whatever was pressed counts as out of band.
    const MorseCode targetCode = MorseTable::code(target).value_or(MorseCode{});
    const MorseCode& decoded = letter.code;
    const std::vector<TimedMark>& presses = letter.presses;
    const bool hasUnit = std::isfinite(letter.unit) && letter.unit > 0;
    const double u = hasUnit ? letter.unit : 1.0;

    // The longest of the three lists sets the count, so extra and absent elements both lower the
    // timing: three presses for a two-element target reach at most 2/3.
    const std::size_t n = std::max({presses.size(), targetCode.size(), decoded.size()});
    // A unit of 0.06 s gives 1.2 / 0.06 = 20 wpm.
    LetterGrade result{target, matches(letter, target), {}, 0, hasUnit ? wpmAtOneSecond / u : 0};
    result.elements.reserve(n);
    std::size_t inBand = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ElementGrade element;
        if (i < targetCode.size()) {
            element.expected = targetCode[i];
        }
        if (i < decoded.size()) {
            element.sent = decoded[i];
        }
        const bool pressed = i < presses.size();
        if (pressed) {
            element.units = presses[i].duration / u;
            if (i > 0) {
                element.gapUnits = (presses[i].start - presses[i - 1].end()) / u;
            }
        }
        // Only a pressed element of the right symbol can be in band. With a unit of 0.06 s, a dit
        // held 0.09 s is 1.5 units and fits 0.5 to 1.8; the first element has no gap and is judged
        // by its length alone.
        if (pressed && element.expected && element.sent && *element.expected == *element.sent) {
            const UnitBand& band = *element.expected == MorseSymbol::dit ? ditBand : dahBand;
            element.inBand = band.contains(element.units) &&
                             (!element.gapUnits || gapBand.contains(*element.gapUnits));
        }
        inBand += element.inBand ? 1 : 0;
        result.elements.push_back(element);
    }
    result.timing = n == 0 ? 0 : static_cast<double>(inBand) / static_cast<double>(n);
    return result;
}

LetterGrade SendGrader::missing(const MorseGlyph& target) {
    LetterGrade result{target, false, {}, 0, 0};
    for (const MorseSymbol symbol : MorseTable::code(target).value_or(MorseCode{})) {
        result.elements.push_back({symbol, std::nullopt, 0, std::nullopt, false});
    }
    return result;
}

std::vector<SendGrader::Aligned> SendGrader::align(const std::vector<TimedLetter>& keyed,
                                                   const std::vector<MorseGlyph>& target) {
    const std::size_t n = target.size();
    const std::size_t m = keyed.size();
    const std::size_t width = m + 1;
    // Cell (i, j) holds the fewest edits between the first i targets and the first j keyed
    // letters, stored row by row.
    std::vector<std::size_t> d((n + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= n; ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = matches(keyed[j - 1], target[i - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i, j - 1) + 1, at(i - 1, j) + 1, at(i - 1, j - 1) + cost});
        }
    }

    std::vector<std::optional<TimedLetter>> assigned(n);
    std::size_t i = n;
    std::size_t j = m;
    // Walks back from the full lists, and the order of the branches settles ties. For targets K, A
    // with only A keyed, A takes the match and K is left missing. For targets A, B with only a
    // wrong letter keyed, B is left missing and the wrong letter goes to A. Keyed letters still
    // left when the targets run out are dropped.
    while (i > 0) {
        if (j >= 1 && matches(keyed[j - 1], target[i - 1]) && at(i, j) == at(i - 1, j - 1)) {
            assigned[i - 1] = keyed[j - 1];
            --i;
            --j;
        } else if (j == 0 || at(i, j) == at(i - 1, j) + 1) {
            --i; // not keyed
        } else if (at(i, j) == at(i - 1, j - 1) + 1) {
            assigned[i - 1] = keyed[j - 1]; // a wrong letter in its place
            --i;
            --j;
        } else {
            // j is at least 1 here, because the j == 0 case was taken above.
            --j; // an extra letter
        }
    }

    std::vector<Aligned> result;
    result.reserve(n);
    for (std::size_t index = 0; index < n; ++index) {
        result.push_back({std::move(assigned[index]), target[index]});
    }
    return result;
}

std::vector<LetterGrade> SendGrader::grade(const std::vector<TimedLetter>& keyed,
                                           const std::vector<MorseGlyph>& target) {
    std::vector<LetterGrade> result;
    result.reserve(target.size());
    for (const Aligned& pair : align(keyed, target)) {
        result.push_back(pair.letter ? grade(*pair.letter, pair.target) : missing(pair.target));
    }
    return result;
}

} // namespace kestrune
