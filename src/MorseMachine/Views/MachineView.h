#pragma once

#include "MorseMachine/MachineBridge.h"

#include <QWidget>

namespace kestrune {

class MachineContainerView;

// The machine as the stage places it: made, it builds a container on the shipped page folder
// with the standard ready time-out; destroyed, it tears the container down first, so that a
// newer machine view keeps the bridge. Main thread only.
class MachineView final : public QWidget {
    Q_OBJECT

public:
    explicit MachineView(MachineBridge& bridge, QWidget* parent = nullptr);
    ~MachineView() override;

    MachineContainerView* container() const { return m_container; }

private:
    MachineContainerView* m_container;
};

} // namespace kestrune
