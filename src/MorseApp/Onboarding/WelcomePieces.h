#pragma once

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseCore/GlyphFace.h"

#include <QChar>
#include <QWidget>

#include <vector>

namespace kestrune {

class GlassSheet;

// The small views of the first-run welcome: its progress dots, the card of the first two
// letters and the tapes of SOS. Each takes plain values and redraws in place.
// Main thread only.

// One capsule per step, the current one long and inked.
class WelcomeDots final : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 6;
    static constexpr int currentWidth = 16;
    static constexpr int otherWidth = 6;
    static constexpr int spacing = 6;
    static constexpr qreal otherOpacity = 0.14;

    WelcomeDots(int current, int count, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return m_current; }
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current;
    int m_count;
};

// The card of E and T: the letters keyed in ink, the one asked in the accent, the rest faint,
// on a plate on a glass sheet.
class FirstLetters final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{220, 112};

    static const std::vector<GlyphFace>& faces();
    // The tape the card shows while `asking` is asked.
    static BleedingTapeModel tapeModel(QChar asking);
    static QString accessibleLabel(QChar asking);

    explicit FirstLetters(QChar asking, QWidget* parent = nullptr);
    void setAsking(QChar asking);
    const BleedingTape& tape() const { return *m_tape; }

private:
    BleedingTape* m_tape;
};

// The tape of SOS while it is keyed: `done` letters in ink, the next in the accent, their marks
// faint until keyed.
struct MessageTape {
    MessageTape() = delete;

    static const std::vector<GlyphFace>& faces();
    static BleedingTapeModel model(int done);
    static QString accessibleLabel(int done);
};

// The SOS just keyed, printed with its letters on paper that runs on past it.
struct FinaleTape {
    FinaleTape() = delete;

    static const std::vector<GlyphFace>& faces();
    static BleedingTapeModel model();
};

// The faces of the characters of `text`, labelled with each (a blank gives an empty label) and
// carrying its code (empty when the table has none).
std::vector<GlyphFace> welcomeFaces(const QString& text);

} // namespace kestrune
