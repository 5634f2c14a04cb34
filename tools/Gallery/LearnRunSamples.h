#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace kestrune::gallery {

// The Learn run views with sample models: grade strips, item cards, the lesson summary, the
// lesson screen and the practice screen. `sample` places one under its picture's name.
void addLearnRunSamples(const std::function<void(const QString& name, QWidget* widget)>& sample);

} // namespace kestrune::gallery
