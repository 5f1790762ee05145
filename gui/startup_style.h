// The program's style: the platform's own, with the pictures that the first
// window would load but does not show made when first painted.
#pragma once

class QStyle;

namespace qvo::qt {

// The style itself (owned by the caller until given to the application).
QStyle* NewProgramStyle();
// Installs the style on the application; call before any window is made.
void InstallProgramStyle();

}  // namespace qvo::qt
