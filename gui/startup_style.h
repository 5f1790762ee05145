// The program's style: the platform's own, with the pictures that the first
// window would load but does not show made when first painted; and Qt's own
// dialogs in Czech.
#pragma once

class QStyle;
class QTranslator;

namespace qvo::qt {

// The style itself (owned by the caller until given to the application).
QStyle* NewProgramStyle();
// Installs the style on the application; call before any window is made.
void InstallProgramStyle();

// Installs Qt's own Czech translations (the file and print dialogs, the
// standard buttons) from Qt's translations folder, so that they speak the
// program's language whatever the desktop's. The translator installed (owned
// by the application), or null when the translations are not installed.
// Czech also becomes Qt's default locale, for what Qt takes from the locale
// rather than from translations (sizes, dates, file types).
QTranslator* InstallQtTranslations();

}  // namespace qvo::qt
