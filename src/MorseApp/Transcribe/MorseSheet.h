#pragma once

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseCore/TranscribeDirection.h"

class QLabel;

namespace kestrune {

class MorseInputView;

// The upper sheet of the Transcribe place: the input field of one direction, two lines high and
// scrolling beyond, with a one-line caption under it. A caption that carries news is drawn
// stronger and told to assistive technology. A paste the field could not take whole puts what was
// left out in the caption until the field's text next changes. Main thread only.
class MorseSheet final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 14;

    explicit MorseSheet(TranscribeDirection direction, QWidget* parent = nullptr);

    // Twice the field's line height.
    static int fieldHeight();

    MorseInputView* field() const { return m_field; }
    QLabel* caption() const { return m_caption; }
    const QString& line() const { return m_line; }
    // What a clipped paste left out; empty when nothing was.
    const QString& notice() const { return m_notice; }
    bool lineSays() const { return m_lineSays; }
    // Puts `text` in the field only when it differs, so that typing keeps its caret.
    void setMorse(const QString& text);
    void setEditable(bool editable);
    void setLine(const QString& line, bool says);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    void showCaption(bool news);

    MorseInputView* m_field;
    QLabel* m_caption;
    QString m_line;
    bool m_lineSays = false;
    QString m_notice;
};

} // namespace kestrune
