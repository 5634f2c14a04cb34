#pragma once

#include "MorseCore/Subscription.h"

#include <QAbstractButton>
#include <QDialog>
#include <QVariantAnimation>

class QLabel;
class QProgressBar;

namespace kestrune {

class ShareController;
struct ShareModel;

// The stage's share plate: a round glass button with the share arrow, 28 points across, at half
// opacity while a share is made and its spinner is not due, the spinner in place of the arrow
// once it is. Shown only while the stage has marks and the stage is the place's; disabled while
// a share is made. Follows the controller in place. Main thread only.
class StageSharePlate final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 28;

    explicit StageSharePlate(ShareController& share, QWidget* parent = nullptr);

    // Whether the place in front shares the stage.
    void setAtStage(bool atStage);
    // The plate's opacity as drawn now.
    qreal plateOpacity() const;
    bool spinnerShown() const;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& at) const override;

private:
    void follow(const ShareModel& model);

    ShareController& m_share;
    Subscription m_model;
    bool m_atStage = false;
    qreal m_spin = 0;
    QVariantAnimation m_spinAnimation;
};

// "Making the video…" with its progress, the 30-second notice for a cut tape, and Cancel
// (Escape), as a sheet of the main window while a video is made. Main thread only.
class ShareProgressSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 360;

    explicit ShareProgressSheet(ShareController& share, QWidget* parent = nullptr);

    QProgressBar* bar() const { return m_bar; }
    QLabel* notice() const { return m_notice; }

protected:
    void reject() override; // Escape and Cancel cancel the video

private:
    void follow(const ShareModel& model);

    ShareController& m_share;
    QProgressBar* m_bar;
    QLabel* m_notice;
    Subscription m_model;
};

} // namespace kestrune
