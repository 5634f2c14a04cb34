/*
 * Supplies the words for the share pictures by passing on the application's identity texts and the
 * shared copy.
 */
#include "MorseApp/Share/ShareWording.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseCore/AppIdentity.h"

namespace kestrune::ShareWording {

QString name() {
    return Identity::text(Identity::name);
}

QString webAddress() {
    return Identity::text(Identity::shareDomain);
}

QString platform() {
    return Copy::Share::platform();
}

} // namespace kestrune::ShareWording
