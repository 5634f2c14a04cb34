/*
 * Builds the faces and tape models the welcome screens draw, and the two widgets that show the
 * progress dots and the card of E and T. Text passes through welcomeFaces, which pairs characters
 * with their codes, and the tape functions wrap those faces in a BleedingTapeModel. The models
 * hold no progress of their own: the caller passes the letter asked or the count done, and a fresh
 * model is built from it. The face lists are function-local statics, built on first use and shared
 * by later calls.
 */
#include "MorseApp/Onboarding/WelcomePieces.h"

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Onboarding/OnboardingController.h"
#include "MorseCore/MorseTable.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestrune {

namespace {

QColor faintLetter() {
    return QColor::fromRgbF(0, 0, 0, 0.18);
}

} // namespace

// Keeps one face per character, blanks and unknown characters included, so a position in the text
// is also a position in the result.
std::vector<GlyphFace> welcomeFaces(const QString& text) {
    std::vector<GlyphFace> faces;
    for (const QChar character : text) {
        const QString label = character.isSpace() ? QString() : QString(character);
        faces.push_back({label, MorseTable::code(QString(character)).value_or(MorseCode{})});
    }
    return faces;
}

// A negative count becomes 0, which gives no dots. The current step is not clamped: outside 0 to
// count - 1, no dot is drawn long.
WelcomeDots::WelcomeDots(int current, int count, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
    , m_count(std::max(0, count)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Steps count from 0 in code but from 1 when spoken: current 0 of 4 reads "Step 1 of 4".
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(m_current + 1).arg(m_count));
}

void WelcomeDots::setCurrent(int current) {
    if (current == m_current) {
        return;
    }
    m_current = current;
    // The name is a finished string, so without this a screen reader would keep announcing the old
    // step.
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(m_current + 1).arg(m_count));
    updateGeometry();
    update();
}

// With four dots, one of them current: 16 + 3 * 6 for the capsules plus 3 * 6 for the gaps makes
// 52. paintEvent advances by the same widths, so the two must change together.
QSize WelcomeDots::sizeHint() const {
    int width = 0;
    for (int k = 0; k < m_count; ++k) {
        width += (k == m_current ? currentWidth : otherWidth) + (k > 0 ? spacing : 0);
    }
    return {width, height};
}

void WelcomeDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The static constant `height` hides QWidget's method, hence the qualified call. The dots stay
    // centred if the widget is taller than they are.
    const qreal top = (QWidget::height() - height) / 2.0;
    qreal x = 0;
    for (int k = 0; k < m_count; ++k) {
        const int width = k == m_current ? currentWidth : otherWidth;
        const QRectF dot(x, top, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(k == m_current ? Theme::ink() : QColor::fromRgbF(0, 0, 0, otherOpacity));
        painter.drawRoundedRect(dot, height / 2.0, height / 2.0);
        x += width + spacing;
    }
}

const std::vector<GlyphFace>& FirstLetters::faces() {
    static const std::vector<GlyphFace> faces = [] {
        QString text;
        for (const QChar letter : OnboardingController::firstLetters) {
            text += letter;
        }
        return welcomeFaces(text);
    }();
    return faces;
}

BleedingTapeModel FirstLetters::tapeModel(QChar asking) {
    // Anything other than T counts as asking for E, the first face.
    const int index = asking == u'T' ? 1 : 0;
    BleedingTapeModel model{
        .faces = faces(),
        .unit = 12,
        .minSlot = 64,
        .gapUnits = 2,
        .letterFont = TypeScale::target(),
        .letterHeight = 50,
        .printsLabels = false,
        .paperHeight = 30,
        .anchor = 0.5,
        .inset = 0,
    };
    // Asking T (index 1) leaves E inked with solid marks and gives T the accent with faint marks.
    // Asking E (index 0) gives E the accent and T the faint colour, both with faint marks.
    for (int k = 0; k < static_cast<int>(model.faces.size()); ++k) {
        if (k >= index) {
            model.faint.insert(k);
        }
        model.letterColors[k] = k < index    ? Theme::ink()
                                : k == index ? Theme::accent()
                                             : faintLetter();
    }
    return model;
}

QString FirstLetters::accessibleLabel(QChar asking) {
    return asking == u'T' ? QStringLiteral("E keyed. T, one dah, to key")
                          : QStringLiteral("E, one dit, to key");
}

FirstLetters::FirstLetters(QChar asking, QWidget* parent)
    : QWidget(parent) {
    auto* sheet = new GlassSheet(14, this);
    auto* plate = new Plate(10, sheet);
    m_tape = new BleedingTape(tapeModel(asking), plate);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    plateLayout->addWidget(m_tape, 1, Qt::AlignVCenter);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(6, 6, 6, 6);
    sheetLayout->addWidget(plate);
    // The fixed size is the frame GlassSheet works out for the 220 by 112 sheet, not the sheet
    // size itself.
    sheet->setFixedSize(GlassSheet::frameForSheet(QRect(QPoint(), sheetSize)).size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(asking));
}

void FirstLetters::setAsking(QChar asking) {
    m_tape->setModel(tapeModel(asking));
    setAccessibleName(accessibleLabel(asking));
}

const std::vector<GlyphFace>& MessageTape::faces() {
    static const std::vector<GlyphFace> faces = welcomeFaces(QStringLiteral("SOS"));
    return faces;
}

BleedingTapeModel MessageTape::model(int done) {
    BleedingTapeModel model{
        .faces = faces(),
        .unit = 4,
        .minSlot = 44,
        .gapUnits = 3,
        .letterFont = TypeScale::target(),
        .letterHeight = 50,
        .printsLabels = false,
        .paperHeight = 20,
        .anchor = 0.5,
        .inset = 0,
    };
    // Only faces with a label are letters; `done` counts among them.
    int letter = 0;
    // With done = 1 the first S is inked, O takes the accent and the last S is faint. With done =
    // 3 all are inked and none has the accent.
    for (int k = 0; k < static_cast<int>(model.faces.size()); ++k) {
        if (model.faces[static_cast<std::size_t>(k)].label.isEmpty()) {
            model.faint.insert(k);
            continue;
        }
        const bool keyed = letter < done;
        if (!keyed) {
            model.faint.insert(k);
        }
        model.letterColors[k] = keyed            ? Theme::ink()
                                : letter == done ? Theme::accent()
                                                 : faintLetter();
        // Reached only for labelled faces, so a blank never uses up one of the `done` letters.
        ++letter;
    }
    return model;
}

QString MessageTape::accessibleLabel(int done) {
    return QStringLiteral("SOS, %1 of 3 letters keyed").arg(done);
}

const std::vector<GlyphFace>& FinaleTape::faces() {
    static const std::vector<GlyphFace> faces = welcomeFaces(QStringLiteral("SOS"));
    return faces;
}

BleedingTapeModel FinaleTape::model() {
    // Sets no faint marks or letter colours, and leaves the letter font at the model's default,
    // unlike the tapes still being keyed.
    return {
        .faces = faces(),
        .unit = 6,
        .minSlot = 12,
        .gapUnits = 3,
        .letterHeight = 34,
        .printsLabels = true,
        .paperHeight = 40,
        .anchor = 0.5,
        .inset = 0,
    };
}

} // namespace kestrune
