#include "MorseApp/TypeAnywhere/AnywherePlatform.h"

namespace kestrune {

// Until the X11 services exist Type Anywhere does not act in any session.
AnywherePlatform sessionAnywherePlatform() {
    return inertAnywherePlatform();
}

} // namespace kestrune
