#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace kestrune {

class MachineBridge;
class StageView;

// The machine's stage above a place's panel: the stage takes 62 % of the height, the panel the
// rest; the studio colour lies behind both, and every control of the place is tinted with the
// accent (the palette's Highlight). An overlay (the stage's share plate) sits at its size hint
// in the stage's top trailing corner. Main thread only; the bridge outlives it.
class PlaceLayout final : public QWidget {
    Q_OBJECT

public:
    // The window's toolbar band, which lies over the top of the stage.
    static constexpr int toolbarArea = 52;
    // Where an overlay on the stage's top trailing corner sits.
    static constexpr int overlayTop = 64;
    static constexpr int overlayTrailing = 12;

    static constexpr double stageShare = 0.62;

    // round(0.62 × height), halves away from zero; 0 for a negative or non-finite height.
    static int stageHeight(double height);

    explicit PlaceLayout(MachineBridge& bridge, std::optional<QImage> still = std::nullopt,
                         QWidget* parent = nullptr);
    ~PlaceLayout() override;

    StageView* stage() const { return m_stage; }

    // Replaces the panel under the stage; the layout owns it and deletes the one before (later:
    // this may run inside one of the old panel's own handlers).
    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }

    // A widget over the stage's top trailing corner (the stage's share plate); null removes it.
    // The layout owns it and deletes the one before, later.
    void setStageOverlay(QWidget* overlay);
    QWidget* stageOverlay() const { return m_overlay; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;

private:
    void arrange();

    StageView* m_stage;
    QWidget* m_panel = nullptr;
    QWidget* m_overlay = nullptr;
};

} // namespace kestrune
