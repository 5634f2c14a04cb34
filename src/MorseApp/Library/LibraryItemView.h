#pragma once

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Library/LibraryController.h"
#include "MorseApp/Library/LibraryModel.h"

#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTextEdit;

namespace kestrune {

class NameField;

// The detail of the selected item: its name, subtitle, text and tape, or the notice of a later
// version's file; a faint tape when nothing is selected.
class LibraryItemView final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 14;
    // The line spacing of the text area, points.
    static constexpr qreal lineSpacing = 2;

    explicit LibraryItemView(QWidget* parent = nullptr);

    void show(const std::optional<LibraryDetail>& detail,
              const std::optional<LibraryController::NameDraft>& draft);

    // The default line height of the text area's font, worked out once.
    static qreal lineHeight();
    // The text area's height in `offered` points: whole lines of `line` with their spacing,
    // never less than one line.
    static qreal textHeight(qreal line, qreal offered);

    NameField* nameField() const { return m_name; }
    QLabel* subtitle() const { return m_subtitle; }
    QTextEdit* text() const { return m_text; }
    BleedingTape* tape() const { return m_tape; }
    QScrollArea* tapeScroll() const { return m_tapeScroll; }
    QWidget* notice() const { return m_notice; }
    QWidget* faint() const { return m_faint; }
    QWidget* textArea() const { return m_textArea; }

private:
    QStackedLayout* m_pages;
    QWidget* m_faint;
    QWidget* m_content;
    NameField* m_name;
    QLabel* m_subtitle;
    QWidget* m_textArea;
    QTextEdit* m_text;
    QWidget* m_strip;
    BleedingTape* m_tape;
    QScrollArea* m_tapeScroll = nullptr; // the tape, scrolled sideways when it is longer
    QWidget* m_notice;
    std::optional<LibraryDetail> m_detail;
};

} // namespace kestrune
