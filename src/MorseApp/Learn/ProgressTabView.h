#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Learn/ProgressModel.h"

#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace kestrune {

class GlassSheet;

// One character of the heat map: a rounded tile filled with the accent by how accurately it is
// keyed, its label, a dot while it has few attempts, and a ring while the pointer is on it.
// Main thread only.
class HeatTileView final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    static constexpr int fewAttempts = 6; // below this a tile carries the dot
    static constexpr qreal cornerRadius = 6;
    static constexpr qreal whiteFrom = 0.55; // fill opacity from which the label turns white

    explicit HeatTileView(HeatTile tile = {}, QWidget* parent = nullptr);

    const HeatTile& tile() const { return m_tile; }
    void setTile(HeatTile tile);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

    // The accent's opacity in an introduced tile.
    static double fill(const HeatTile& tile);
    static bool whiteLabel(const HeatTile& tile);
    static bool showsDot(const HeatTile& tile);
    static QString accessibility(const HeatTile& tile);

    std::function<void(bool inside)> onHover;

    // The character's label.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HeatTile m_tile;
    bool m_hovered = false;
};

// The grid of heat tiles: letters in rows of 13, then the digits, then the marks and the long
// labels, tiles square while the height allows. Reports the tile under the pointer. Main thread
// only.
class HeatMapView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 13;
    static constexpr int spacing = 4;

    using Row = std::vector<std::optional<HeatTile>>;

    explicit HeatMapView(QWidget* parent = nullptr);

    // In place: tiles are reused.
    void setTiles(std::vector<HeatTile> tiles);
    void setHovered(std::optional<QString> label);

    // Called with the label under the pointer, or none when it left the tiles.
    std::function<void(std::optional<QString>)> onHovered;

    // The rows of the grid; an empty entry is an empty slot.
    static std::vector<Row> rows(const std::vector<HeatTile>& tiles);
    // The size of every slot for `rows` rows in `space`.
    static QSizeF tileSize(QSizeF space, int rows);
    // What a tile says in the line under the grid and in its tooltip.
    static QString detail(const HeatTile& tile);

    // The tile views in row order (empty slots have none).
    const std::vector<HeatTileView*>& tileViews() const { return m_views; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void hover(const QString& label, bool inside);

    std::vector<Row> m_rows;
    std::vector<HeatTileView*> m_views;
    std::optional<QString> m_hovered;
};

// The Progress tab: the heat map on a glass sheet, and under it a line with the current speed
// and days practised, or the detail of the tile under the pointer. Keeps only the hovered label,
// which survives new models. Main thread only.
class ProgressTabView final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressTabView(ProgressModel model = {}, QWidget* parent = nullptr);

    const ProgressModel& model() const { return m_model; }
    void setModel(ProgressModel model);

    std::optional<QString> hovered() const { return m_hovered; }
    void setHovered(std::optional<QString> label);
    // The line under the grid.
    QString line() const;

    HeatMapView* map() const { return m_map; }
    QLabel* lineLabel() const { return m_line; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshLine();

    ProgressModel m_model;
    std::optional<QString> m_hovered;
    GlassSheet* m_sheet = nullptr;
    HeatMapView* m_map = nullptr;
    QLabel* m_line = nullptr;
};

} // namespace kestrune
