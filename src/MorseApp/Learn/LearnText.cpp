/*
 * Turns keyed letters, grades and typed text into the strings and small models that the learner
 * sees, and collects letters for the hand estimate. The functions keep no state and do not call
 * one another. A glyph without a code makes hint() return nothing and pool() add nothing.
 */
#include "MorseApp/Learn/LearnText.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Learn/PracticeRunner.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseTable.h"

#include <QStringList>

namespace kestrune {

std::optional<QString> LearnText::hint(const TimedLetter& letter, bool taken,
                                       const MorseGlyph& glyph) {
    if (!taken || !letter.heldByPatience) {
        return std::nullopt;
    }
    const auto code = MorseTable::code(glyph);
    if (!code) {
        return std::nullopt;
    }
    return QStringLiteral("Keep ") + Course::label(glyph) + QStringLiteral(" in one rhythm: ") +
           Copy::Lesson::beats(*code) + QStringLiteral(".");
}

void LearnText::pool(std::vector<PooledLetter>& pooled, std::optional<LessonStep> shownStep,
                     const KeyingMode& mode, const TimedLetter& letter, const MorseGlyph& target) {
    // A meet or listen item is no measure of the hand's steady rhythm.
    if (shownStep == LessonStep::meet || shownStep == LessonStep::listen) {
        return;
    }
    if (mode.kind != KeyingMode::Kind::straight) {
        return;
    }
    // Not const, so that the code can be moved into the pooled letter.
    auto code = MorseTable::code(target);
    if (!code) {
        return;
    }
    pooled.push_back({letter.presses, std::move(*code)});
}

GradeStripModel LearnText::strip(const LetterGrade& grade) {
    GradeStripModel model;
    model.elements.reserve(grade.elements.size());
    for (const ElementGrade& element : grade.elements) {
        model.elements.push_back({element.expected, element.sent, element.units, element.inBand});
    }
    model.correct = grade.correct;
    model.wpm = grade.wpm;
    return model;
}

QString LearnText::display(QStringView text) {
    QStringList words;
    qsizetype start = 0;
    // Ends a word at `end`. An empty span adds nothing, so leading, trailing and repeated blanks
    // leave no gaps: in "cq  de" the second blank finds start and end both at 3.
    const auto flush = [&](qsizetype end) {
        if (end > start) {
            const QStringView piece = text.sliced(start, end - start);
            const auto glyphs = Course::glyphs(piece);
            QStringList tokens;
            QString run;
            if (glyphs) {
                for (const MorseGlyph& glyph : *glyphs) {
                    const QString label = Course::label(glyph);
                    // One-letter labels gather in a run, and a longer one closes it: for "a+b" the
                    // run A is stored, then AR, and B is stored after the loop, giving "A AR B".
                    if (label.size() == 1) {
                        run += label;
                        continue;
                    }
                    if (!run.isEmpty()) {
                        tokens.append(std::exchange(run, QString()));
                    }
                    tokens.append(label);
                }
                if (!run.isEmpty()) {
                    tokens.append(run);
                }
            }
            // No tokens means that the piece gave no glyphs, so its own text is shown.
            words.append(tokens.isEmpty() ? piece.toString().toUpper() : tokens.join(u' '));
        }
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index].isSpace()) {
            flush(index);
            start = index + 1;
        }
    }
    // The last word has no blank after it to end it.
    flush(text.size());
    return words.join(u' ');
}

QString LearnText::runTitle(const PracticeRunner& runner) {
    const PracticeRunner::Session& session = runner.session();
    if (std::holds_alternative<DailySession>(session)) {
        return QStringLiteral("Daily review");
    }
    if (const auto* drill = std::get_if<DrillSession>(&session)) {
        return drill->mode() == DrillMode::sending ? QStringLiteral("Sending drill")
                                                   : QStringLiteral("Listening drill");
    }
    QStringList labels;
    // std::get throws on another alternative, so a new kind of session needs its own branch above
    // this.
    for (const MorseGlyph& glyph : std::get<FocusSession>(session).focus().glyphs) {
        labels.append(Course::label(glyph));
    }
    return QStringLiteral("Practising ") + Copy::Course::few(labels);
}

} // namespace kestrune
