#include "MorseApp/Transcribe/TranscriptSheet.h"

#include "MorseApp/Kit/MorseOnPaper.h"
#include "MorseWidgets/Theme.h"
#include "MorseWidgets/Accessibility.h"
#include "MorseApp/Transcribe/TranscriptText.h"
#include "MorseCore/MorseTable.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStackedLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

constexpr qreal pictureOpacity = 0.55;

// C and Q, the call the home screen draws too.
std::vector<GlyphFace> callFaces() {
    std::vector<GlyphFace> faces;
    for (const QString& letter : {QStringLiteral("C"), QStringLiteral("Q")}) {
        faces.push_back(GlyphFace{letter, MorseTable::code(letter).value_or(MorseCode{})});
    }
    return faces;
}

// The empty sheet: the call sign on paper over a line; where the sheet is too short for both,
// the picture gives way to the line.
class EmptyPage final : public QWidget {
public:
    EmptyPage(QWidget* picture, QLabel* line, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_line(line) {}

    // The picture gives way, so only the line asks for room.
    QSize minimumSizeHint() const override {
        const QMargins margins = layout()->contentsMargins();
        const QSize line = m_line->minimumSizeHint();
        return {line.width() + margins.left() + margins.right(),
                line.height() + margins.top() + margins.bottom()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const QMargins margins = layout()->contentsMargins();
        const int room = height() - margins.top() - margins.bottom();
        const int line = m_line->heightForWidth(width() - margins.left() - margins.right());
        const bool fits = m_picture->sizeHint().height() + layout()->spacing() + line <= room;
        if (m_picture->isVisibleTo(this) != fits) {
            m_picture->setVisible(fits);
        }
    }

private:
    QWidget* m_picture;
    QLabel* m_line;
};

// The pieces, padded 16 at the sides and 10 above and below where the sheet holds two whole
// lines with that padding; where it does not (the default window and smaller), the padding
// gives way first, evenly, so that two lines still show.
class TextPage final : public QWidget {
public:
    static constexpr int side = 16;
    static constexpr int upright = 10;

    TextPage(TranscriptText* text, QWidget* parent)
        : QWidget(parent)
        , m_text(text) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(side, upright, side, upright);
        column->addWidget(m_text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int pitch = m_text->linePitch();
        const int twoLines = 2 * pitch - static_cast<int>(std::lround(TranscriptText::lineSpacing));
        const int pad = std::clamp((height() - twoLines) / 2, 0, int(upright));
        if (layout()->contentsMargins().top() != pad) {
            layout()->setContentsMargins(side, pad, side, pad);
        }
    }

private:
    TranscriptText* m_text;
};

QWidget* emptyPage(QLabel*& line, QWidget* parent) {
    line = new QLabel;
    auto* picture = new MorseOnPaper(MorseOnPaperModel{callFaces(), 2.4, 18, 3, 11,
                                                       TypeScale::system(15, QFont::DemiBold), 18,
                                                       4, Theme::tertiaryLabel()});
    // Faint as a whole, paper, marks and letters together.
    auto* faint = new QGraphicsOpacityEffect(picture);
    faint->setOpacity(pictureOpacity);
    picture->setGraphicsEffect(faint);
    Accessibility::hide(picture);
    auto* page = new EmptyPage(picture, line, parent);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(10);
    // Centred in the whole sheet: the picture and its line need every row of it in the default
    // window, and in the smallest the line has it to itself.
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    picture->setFixedWidth(132);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    line->setFont(TypeScale::system(13, QFont::Medium));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setContentsMargins(24, 0, 24, 0);
    QPalette colors = line->palette();
    colors.setColor(QPalette::WindowText, Theme::tertiaryLabel());
    line->setPalette(colors);
    column->addWidget(line);
    column->addStretch();
    return page;
}

} // namespace

ResultSheet::ResultSheet(QFont font, qreal kern, const QString& accessibleName, QWidget* parent)
    : GlassSheet(cornerRadius, parent)
    , m_pages(new QStackedLayout(this))
    , m_line(nullptr)
    , m_text(nullptr) {
    // The result gives way first where the panel is short (a small window, a large scale): it
    // scrolls, while the input sheet above keeps its height and its caption clear of the text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_pages->addWidget(emptyPage(m_line, this));
    m_text = new TranscriptText(std::move(font), kern, accessibleName);
    m_pages->addWidget(new TextPage(m_text, this));
}

bool ResultSheet::showsEmpty() const {
    return m_pages->currentIndex() == 0;
}

void ResultSheet::show(bool empty, const QString& line, const QString& input,
                       const TranscriptPieces& pieces) {
    if (m_line->text() != line) {
        m_line->setText(line);
    }
    m_pages->setCurrentIndex(empty ? 0 : 1);
    // The pieces follow from the input: the same input, the same pieces.
    if (m_input != input) {
        m_input = input;
        m_text->setPieces(pieces);
    }
}

TranscriptSheet::TranscriptSheet(QWidget* parent)
    : ResultSheet(TranscriptText::transcriptFont(), 0, QStringLiteral("Transcript"), parent) {}

void TranscriptSheet::setModel(const TranscribeModel& model) {
    show(model.isEmpty(), emptyLine(model.morse), model.morse, model.transcript);
}

QString TranscriptSheet::emptyLine(const QString& morse) {
    return morse.trimmed().isEmpty()
               ? QStringLiteral("The text appears here as you type.")
               : QStringLiteral("No dots or dashes here yet. Morse looks like .... .. for HI.");
}

MessageMorseSheet::MessageMorseSheet(QWidget* parent)
    : ResultSheet(TranscriptText::morseFont(), kern, QStringLiteral("Morse"), parent) {}

void MessageMorseSheet::setMessage(const MessageMorse& message) {
    show(message.pieces.empty(), QStringLiteral("The Morse appears here as you type."),
         message.text, message.pieces);
}

} // namespace kestrune
