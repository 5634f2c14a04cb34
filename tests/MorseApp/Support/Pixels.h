#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrune::test {

// What a widget and its children show, one image pixel per point (the off-screen platform).
inline QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    const auto text = [](QColor c) {
        return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    return ::testing::AssertionFailure() << text(actual).toStdString() << " is not within "
                                         << tolerance << " of " << text(expected).toStdString();
}

// A widget filled with one colour, standing for content.
inline QWidget* filled(QColor colour, QWidget* parent) {
    auto* widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

} // namespace kestrune::test
