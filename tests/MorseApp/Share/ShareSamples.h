#pragma once

#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/SessionTape.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <vector>

// Tapes and a stand-in machine still for the share picture tests.
namespace ShareSamples {

// The tape the machine prints when it sends `text` at 20 wpm, labelled as on every tape.
inline kestrune::SessionTape tape(const QString& text) {
    using namespace kestrune;
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(20));
    std::vector<QString> labels;
    for (const TimedGlyph& glyph : timeline.glyphs) {
        labels.push_back(glyph.glyph ? Course::label(*glyph.glyph) : QString());
    }
    return SessionTape(timeline, labels);
}

// A message of `letters` letters in words of five.
inline QString message(int letters) {
    const QString alphabet = QStringLiteral("THEQUICKBROWNFXJMPSVLAZYDG0123456789");
    QString text;
    for (int i = 0; i < letters; ++i) {
        if (i > 0 && i % 5 == 0) {
            text += u' ';
        }
        text += alphabet[(i * 7) % alphabet.size()];
    }
    return text;
}

// A still that stands for the machine: a dark body on a transparent ground, with the paper's
// strip along its foot, so that where the look puts it shows in the picture.
inline QImage machine(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, height);
    body.setColorAt(0, QColor(70, 80, 96));
    body.setColorAt(1, QColor(30, 34, 42));
    painter.setBrush(body);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(width * 0.2, height * 0.15, width * 0.6, height * 0.5), 24, 24);
    painter.setBrush(QColor(251, 251, 252));
    painter.drawRect(QRectF(0, height * 0.7, width, height * 0.08));
    return image;
}

} // namespace ShareSamples
