// A locale with a decimal comma for the tests that numbers ignore the locale.
#pragma once
#include <clocale>

#include "testkit/process.h"

namespace qvo::testkit {

// Sets Category (LC_ALL, LC_NUMERIC, ...) to a Czech locale (or, for
// LC_NUMERIC, a German one): an installed one or one compiled into Dir with
// localedef. False when neither is possible.
bool UseCommaLocale(const TempDir& dir, int category = LC_ALL);

}  // namespace qvo::testkit
