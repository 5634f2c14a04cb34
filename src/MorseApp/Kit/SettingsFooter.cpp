#include "MorseApp/Kit/SettingsFooter.h"

#include "MorseWidgets/Theme.h"

#include <QLabel>

namespace kestrune {

namespace {

constexpr int footnoteSize = 10; // points
constexpr int sideMargin = 10;   // points

} // namespace

QLabel* settingsFooter(QLabel* label) {
    if (label == nullptr) {
        return nullptr;
    }
    label->setFont(TypeScale::system(footnoteSize));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryLabel());
    label->setPalette(colours);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setContentsMargins(sideMargin, 0, sideMargin, 0);
    // All the width offered, and the height its wrapped lines need at that width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum, QSizePolicy::Label);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

} // namespace kestrune
