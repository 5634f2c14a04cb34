#pragma once

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/LineView.h"
#include "MorseApp/Learn/LessonModel.h"

#include <functional>

class QLabel;

namespace kestrune {

class InkButton;

// The card at the end of a lesson: "Lesson complete", the tally of its keyed steps, and either
// the chapter it opened or what still needs practice, with "Practise These" when a practice of
// those characters can start. Updates in place. Main thread only.
class SummaryContent final : public GlassSheet {
    Q_OBJECT

public:
    SummaryContent(std::function<void()> onPractise, QWidget* parent = nullptr);

    void set(const LessonSummary& summary, int chapter);

    // The line under the tally, empty when none shows.
    static QString openedLine(const LessonSummary& summary);
    LineView* tally() const { return m_tally; }
    QLabel* needs() const { return m_needs; }
    InkButton* practise() const { return m_practise; }
    QWidget* openedRow() const { return m_opened; }
    // Presses "Practise These" when it shows; false otherwise.
    bool pressDefault();

private:
    std::function<void()> m_onPractise;
    LineView* m_tally = nullptr;
    QWidget* m_opened = nullptr;
    QLabel* m_openedText = nullptr;
    QWidget* m_needsRow = nullptr;
    QLabel* m_needs = nullptr;
    InkButton* m_practise = nullptr;
};

} // namespace kestrune
