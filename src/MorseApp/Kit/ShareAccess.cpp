/*
 * Maps a share site to the kinds it offers and a kind to its menu title, each through a switch
 * over the enum.
 */
#include "MorseApp/Kit/ShareAccess.h"

namespace kestrune {

std::vector<ShareKind> shareKinds(ShareSite site) {
    switch (site) {
    case ShareSite::write:
    case ShareSite::library:
        return {ShareKind::image, ShareKind::audio, ShareKind::squareVideo,
                ShareKind::verticalVideo};
    case ShareSite::stage:
    case ShareSite::finale:
        break;
    }
    // Stage and finale break out to here, as would a value outside the enum, so the list always
    // holds at least one kind.
    return {ShareKind::image};
}

QString shareTitle(ShareKind kind) {
    switch (kind) {
    case ShareKind::image:
        return QStringLiteral("Tape Image");
    case ShareKind::audio:
        return QStringLiteral("Audio");
    case ShareKind::squareVideo:
        return QStringLiteral("Square Video");
    case ShareKind::verticalVideo:
        break;
    }
    return QStringLiteral("Vertical Video");
}

} // namespace kestrune
