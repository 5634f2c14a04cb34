/*
 * Builds the menu of share kinds, one action for each kind given.
 */
#include "MorseApp/Share/ShareMenu.h"

#include <QMenu>

namespace kestrune::ShareMenu {

QMenu* menu(const std::vector<ShareKind>& kinds, std::function<void(ShareKind)> choose) {
    auto* menu = new QMenu(QStringLiteral("Share"));
    menu->setObjectName(QStringLiteral("shareKinds"));
    for (const ShareKind kind : kinds) {
        QAction* item = menu->addAction(shareTitle(kind));
        // Each action holds its own copy of the callback, which must stay callable while the menu
        // lives.
        QObject::connect(item, &QAction::triggered, menu, [choose, kind] { choose(kind); });
    }
    return menu;
}

} // namespace kestrune::ShareMenu
