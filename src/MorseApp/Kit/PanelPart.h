#pragma once

#include <QRectF>

#include <array>
#include <functional>
#include <map>

class QWidget;

namespace kestrune {

// The parts of a place's panel that report where they are on screen.
enum class PanelPart { readout, hint, finishes, actions };

inline constexpr std::array<PanelPart, 4> allPanelParts = {PanelPart::readout, PanelPart::hint,
                                                           PanelPart::finishes, PanelPart::actions};

// Frames in the window's coordinates. Merging two maps keeps the later frame of a part.
using PanelFrames = std::map<PanelPart, QRectF>;
using PanelFramesAction = std::function<void(const PanelFrames&)>;

PanelFrames merged(PanelFrames earlier, const PanelFrames& later);

// {part: the widget's frame in its window's coordinates}; empty for a hidden widget.
PanelFrames panelFrame(PanelPart part, const QWidget& widget);

} // namespace kestrune
