#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace kestrune {

class MachineBridge;
class MachineView;

// The stage at the top of the main window: the live machine page, or a still picture of it
// filling the stage (cut at the edges, never letterboxed) when one is given. Where the picture
// is clear, whatever lies behind the stage shows. With the picture it is one accessibility
// element, "Morse key". A null image shows nothing. Main thread only; the bridge outlives it.
class StageView final : public QWidget {
    Q_OBJECT

public:
    explicit StageView(MachineBridge& bridge, std::optional<QImage> still = std::nullopt,
                       QWidget* parent = nullptr);
    ~StageView() override;

    static constexpr const char* stillName = "Morse key";

    // Switches between the picture and the live machine. Coming back to live makes a new
    // machine view; leaving it tears the old one down at once and deletes it later, as this may
    // run inside one of the page's own notifications.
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
    // The picture scaled and cut to the stage at its pixel ratio, made again on resize.
    QImage m_scaled;
};

} // namespace kestrune
