#pragma once

#include "MorseApp/Share/SharingPresenter.h"

namespace kestrune {

// The desktop's ways with a shared file, through the XDG desktop portal on the session bus:
// Open With… is the OpenURI portal's chooser (the desktop's default handler when the portal
// fails), Send by Email… the Email portal (offered only when the portal has it), Show in Folder
// the file manager's ShowItems (else the folder opened), and Copy the file's address for file
// managers plus, for a picture, its pixels. Main thread.
namespace DesktopPortal {

ShareDesktop desktop();

} // namespace DesktopPortal

} // namespace kestrune
