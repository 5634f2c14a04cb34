#pragma once

#include "MorseCore/GlyphFace.h"

#include <QString>

#include <functional>

namespace kestrune {

// What the lesson and run screens call. Each action holds its controller weakly and does
// nothing once it is gone. Main thread.
struct LessonActions {
    std::function<void(const QString& text)> onAnswer;
    std::function<void()> onNext;
    std::function<void()> onReplay;
    std::function<void()> onShowCode;
    std::function<void(const GlyphFace& face)> onProsign;
    std::function<void(const QString& text)> onTyped;
    std::function<void()> onPractise;
};

} // namespace kestrune
