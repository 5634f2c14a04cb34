#pragma once

#include <QTextEdit>

#include <optional>
#include <utility>

class QTextBlock;
class QTextDocument;

namespace kestrune {

// A plain-text view that shows whole lines only, every text view of ours (the message and
// Transcribe fields, the transcript). Its lines lie `lineSpacing` further apart than the font's
// own height, within and across paragraphs: Qt 6.4's plain-text layout ignores a block's line
// height, so this is a QTextEdit with rich text off, whose every block carries that height. Its
// view is as many whole lines high as its room holds, what is left stays blank at the bottom,
// and it scrolls only to a line's top: no line ever shows in part. Main thread only.
class LinedTextView : public QTextEdit {
    Q_OBJECT

public:
    // The lines on screen, by their index among the document's laid-out lines (-1 for none),
    // and whether the first and the last show whole.
    struct ShownLines {
        int first = -1;
        int last = -1;
        bool firstWhole = true;
        bool lastWhole = true;
        // The index of the document's last line.
        int lastOfDocument = -1;

        friend bool operator==(const ShownLines&, const ShownLines&) = default;
    };

    explicit LinedTextView(qreal lineSpacing, QWidget* parent = nullptr);
    ~LinedTextView() override;

    qreal lineSpacing() const { return m_lineSpacing; }
    // From one line's top to the next one's: the first line's height and the spacing.
    int linePitch() const;
    ShownLines shownLines() const { return shownLines(*this); }
    // Those of any text view, as it is scrolled now.
    static ShownLines shownLines(const QTextEdit& view);

    // Gives every block of `document` the line spacing `spacing` beyond the font's height.
    static void spaceLines(QTextDocument& document, qreal spacing);
    // The height of the whole lines of `line` with `spacing` between them that fit in
    // `offered`, never less than one line.
    static qreal wholeLinesHeight(qreal line, qreal spacing, qreal offered);

    // Scrolls to the last line's top that still shows the document's end.
    void scrollToEnd();

protected:
    // Room kept free right of the text, for a scroller laid over it.
    void setScrollerRoom(int room);
    // Replaces the whole text outside the undo history, keeping the lines' spacing (a new
    // text's blocks come without it).
    void setWholeText(const QString& text);
    // Where the document's origin lies in the view.
    QPointF contentOffset() const;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitLines();
    bool spaced(const QTextBlock& block) const;
    void noteUnspaced(int position, int added);
    void respace();
    void endAtLastLine();
    void snap(int value);

    qreal m_lineSpacing;
    int m_scrollerRoom = 0;
    int m_scrolled = 0;
    bool m_snapping = false;
    bool m_replacing = false;
    // The document range whose paragraphs an edit left unspaced, spaced as the edit ends.
    std::optional<std::pair<int, int>> m_unspaced;
};

} // namespace kestrune
