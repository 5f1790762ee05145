/*
 * Tries the installed locales first, so that localedef runs and writes into the folder only when
 * none of them can be set.
 */
#include "testkit/comma_locale.h"

#include <cstdlib>

namespace qvo::testkit {

bool UseCommaLocale(const TempDir& dir, int category) {
  for (const char* name : {"cs_CZ.UTF-8", "cs_CZ.utf8"})
    if (std::setlocale(category, name)) return true;
  // German shares the decimal comma but not, say, Czech collation.
  if (category == LC_NUMERIC)
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
      if (std::setlocale(category, name)) return true;
  if (RunProcess({"localedef", "-i", "cs_CZ", "-f", "UTF-8", dir / "cs_CZ.UTF-8"}) != 0) return false;
  // glibc looks in LOCPATH while setlocale loads the locale, so it need only stand around that
  // call.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool ok = std::setlocale(category, "cs_CZ.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok;
}

}  // namespace qvo::testkit
