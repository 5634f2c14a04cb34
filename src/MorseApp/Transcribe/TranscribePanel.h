#pragma once

#include "MorseApp/Transcribe/TranscribeModel.h"
#include "MorseCore/Subscription.h"

#include <QWidget>

namespace kestrune {

class InkButton;
class MessageMorseSheet;
class MorseSheet;
class QuietButton;
class SegmentedPicker;
class SheetColumn;
class TranscribeController;
class TranscriptSheet;

// The Transcribe place's panel: a bar with the direction, Play or Stop and the actions, above
// the input sheet of the direction shown and its result. Follows the controller's model in place;
// choosing the other direction swaps both sheets, and the new field registers with the
// controller while it is on screen. Main thread only; the controller outlives it.
class TranscribePanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 28;
    // Between the bar and the input sheet, and between the sheets, as drawn.
    static constexpr int barGap = 10;
    static constexpr int sheetGap = 8;

    explicit TranscribePanel(TranscribeController& controller, QWidget* parent = nullptr);
    ~TranscribePanel() override;

    SegmentedPicker* directionPicker() const { return m_direction; }
    InkButton* playButton() const { return m_play; }
    QuietButton* clearButton() const { return m_clear; }
    QuietButton* copyTextButton() const { return m_copyText; }
    QuietButton* copyMorseButton() const { return m_copyMorse; }
    QuietButton* saveButton() const { return m_save; }
    // The sheets of the direction shown.
    MorseSheet* inputSheet() const { return m_input; }
    // One of them is none: the other direction's.
    TranscriptSheet* transcriptSheet() const { return m_transcript; }
    MessageMorseSheet* messageSheet() const { return m_message; }

private:
    void showModel(const TranscribeModel& model);
    void showSheets(TranscribeDirection direction);
    void dropSheets();

    TranscribeController& m_controller;
    SegmentedPicker* m_direction = nullptr;
    InkButton* m_play = nullptr;
    QuietButton* m_clear = nullptr;
    QuietButton* m_copyText = nullptr;
    QuietButton* m_copyMorse = nullptr;
    QuietButton* m_save = nullptr;
    SheetColumn* m_sheets = nullptr;
    std::optional<TranscribeDirection> m_shownDirection;
    MorseSheet* m_input = nullptr;
    TranscriptSheet* m_transcript = nullptr;
    MessageMorseSheet* m_message = nullptr;
    Subscription m_model;
};

} // namespace kestrune
