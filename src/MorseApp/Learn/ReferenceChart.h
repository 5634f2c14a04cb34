#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/TapTarget.h"
#include "MorseCore/GlyphFace.h"
#include "MorseCore/Subscription.h"

#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {

class HoverPlayer;
class LearnInstrument;
class LineView;
class SegmentedPicker;
class SettingsStore;

// The reference chart's tabs.
enum class ReferenceTab { letters, figures, punctuation, prosigns };

inline constexpr std::array<ReferenceTab, 4> allReferenceTabs{
    ReferenceTab::letters, ReferenceTab::figures, ReferenceTab::punctuation,
    ReferenceTab::prosigns};

QString referenceTitle(ReferenceTab tab);
// The characters a tab lists, with their course labels and codes.
std::vector<GlyphFace> referenceFaces(ReferenceTab tab);

// What the chart shows.
struct ReferenceModel {
    ReferenceTab tab = ReferenceTab::letters;
    std::vector<GlyphFace> faces;
    std::optional<GlyphFace> playing;

    friend bool operator==(const ReferenceModel&, const ReferenceModel&) = default;
};

// One character of the chart: its label and its code on a glass sheet, outlined while it plays
// and ringed while it has the focus. A button for assistive technology (selected while it plays)
// whose action plays it; a Tab stop, Space or Return plays it. Main thread only.
class ReferenceTile final : public TapTarget, public DrawsText {
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;

    explicit ReferenceTile(GlyphFace face, QWidget* parent = nullptr);

    const GlyphFace& face() const { return m_face; }
    void setFace(GlyphFace face);
    bool isPlaying() const { return isSelected(); }
    void setPlaying(bool playing);

    static QString accessibility(const GlyphFace& face);
    // The code under the label: middle dots and en dashes in the monospaced face at 11 points,
    // letters 1.5 points apart, on one line that shrinks to 70 % before it is cut.
    static QFont codeFont();
    static constexpr double leastCodeScale = 0.7;

    std::function<void(bool inside)> onHover;

    // The character's label and its code.
    std::vector<DrawnText> texts() const override;

protected:
    bool hitsTarget(QPointF point) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    GlyphFace m_face;
};

// The chart: the tab picker and the hint above a grid of tiles in rows of 9. Reports the tab
// chosen, the pointer entering and leaving tiles, and clicks. A new model updates in place.
// Main thread only.
class ReferenceView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 9;
    static constexpr int spacing = 6;
    static constexpr int tallest = 54; // points, a tile's most height
    static constexpr int headerHeight = 22;

    explicit ReferenceView(ReferenceModel model = {}, QWidget* parent = nullptr);

    std::function<void(ReferenceTab)> onTab;
    std::function<void(const GlyphFace&, bool inside)> onHover;
    std::function<void(const GlyphFace&)> onPlay;

    const ReferenceModel& model() const { return m_model; }
    void setModel(ReferenceModel model);

    // The size of every tile for `rows` rows in `space`.
    static QSizeF tileSize(QSizeF space, int rows);
    // The faces cut into rows of 9.
    static std::vector<std::vector<GlyphFace>> rows(const std::vector<GlyphFace>& faces);

    const std::vector<ReferenceTile*>& tiles() const { return m_tiles; }
    SegmentedPicker* picker() const { return m_picker; }
    LineView* hint() const { return m_hint; }
    // The hint keeps one line: it shrinks to this share of its size before it is cut.
    static constexpr double leastHintScale = 0.9;
    static QString hintText();

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    ReferenceModel m_model;
    SegmentedPicker* m_picker = nullptr;
    LineView* m_hint = nullptr;
    QWidget* m_grid = nullptr;
    std::vector<ReferenceTile*> m_tiles;
};

// The Reference tab: the chart with its chosen tab and a hover player on the instrument. A
// pointer resting on a tile plays it, a click plays it at once; leaving the screen cancels a
// pending rest. Main thread only; the instrument and the store are held weakly.
class ReferencePanel final : public QWidget {
    Q_OBJECT

public:
    ReferencePanel(std::weak_ptr<LearnInstrument> instrument, SettingsStore& store,
                   QWidget* parent = nullptr);
    // With a player of the caller's (tests, the gallery).
    explicit ReferencePanel(std::unique_ptr<HoverPlayer> player, QWidget* parent = nullptr);
    ~ReferencePanel() override;

    ReferenceTab tab() const { return m_tab; }
    HoverPlayer& player() const { return *m_player; }
    ReferenceView* view() const { return m_view; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    std::unique_ptr<HoverPlayer> m_player;
    ReferenceTab m_tab = ReferenceTab::letters;
    ReferenceView* m_view = nullptr;
    Subscription m_playing;
};

} // namespace kestrune
