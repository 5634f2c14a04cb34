#pragma once

#include "MorseCore/ExportProblem.h"
#include "MorseCore/StillCamera.h"
#include "MorseMachine/MachineCommand.h"

#include <QImage>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// A painter of still pictures of the machine. Main thread; the completion comes on the main
// thread, a failure that is known at once within the call itself.
class MachinePortraying {
public:
    using Painted = std::function<void(std::expected<QImage, ExportProblem>)>;

    virtual ~MachinePortraying() = default;

    // The machine set up by `commands` in the finish `finish`, `width` × `height` pixels on a
    // transparent background, with optional camera adjustments and length of paper shown (cm).
    virtual void still(std::vector<MachineCommand> commands, QString finish, int width, int height,
                       std::optional<StillCamera> camera, std::optional<double> paperCm,
                       Painted done) = 0;
};

} // namespace kestrune
