#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace kestrune {

class MachineBridge;
class MachineView;

// The stage at the top of the main window: the live machine page, or a still picture of it
// filling the stage (cut at the edges, never letterboxed) when one is given. Main thread only.
class StageView final : public QWidget {
    Q_OBJECT

public:
    explicit StageView(MachineBridge& bridge, std::optional<QImage> still = std::nullopt,
                       QWidget* parent = nullptr);
    ~StageView() override;

    // Switches between the picture and a new live machine view.
    void setStill(std::optional<QImage> still);
    const std::optional<QImage>& still() const { return m_still; }
    // The live machine; null while the picture stands in.
    MachineView* machineView() const { return m_machine; }

protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    MachineBridge& m_bridge;
    std::optional<QImage> m_still;
    MachineView* m_machine = nullptr;
};

} // namespace kestrune
