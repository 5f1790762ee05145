/*
 * Builds the refusal text when a scope opens and passes it to the platform's step counter, which
 * TakeWorkSteps charges.
 */
#include "common/workbudget.h"

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"

namespace qvo {

std::string FileWorkRefusal(std::string_view file) {
  return NamedText(Cz("Soubor "), file, Cz(" žádá příliš mnoho práce (opakování, příkazů či záznamů) !"));
}

FileWorkScope::FileWorkScope(std::string_view file, int64_t steps) : work_(FileWorkRefusal(file), steps) {}

bool TakeWorkSteps(int64_t count, std::string& text) {
  if (platform::ChargeSteps(count) == platform::StepCharge::kTaken) return true;
  // A pending text stays, so the first failure is the one told.
  if (text.empty()) text = std::string(CutToShortString(platform::StepRefusalText()));
  return false;
}

}  // namespace qvo
