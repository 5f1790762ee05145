/*
 * Charges the room and the loop work of a form read or a drawn page against bounds kept per
 * thread. The outermost ReadBudgetScope on a thread sets the bound and clears the counters, and
 * TakeReadBudget charges bytes to it until the scope depth is back at zero. Steps are charged to
 * the platform's counter instead, whose refusals become LibError texts here.
 */
#include "formlib/readbudget.h"

#include <atomic>

#include "formlib/deklar.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {
struct ReadBudget {
  int32_t scopes = 0;
  int64_t bound = 0;
  int64_t taken = 0;
  int32_t nestedFiles = 0;
  uint64_t number = 0;
};
std::atomic<uint64_t> readsStarted{0};
thread_local ReadBudget readBudget;

std::string StepRefusal(const std::string& file, int32_t page) {
  if (file.empty()) return Cz("Formulář žádá příliš mnoho práce (čar, bodů, buněk či řádků) !");
  return NamedText(Cz("Stranu ") + std::to_string(page) + Cz(" formuláře "), file,
         Cz(" nelze vykreslit: žádá příliš mnoho práce (čar, bodů, buněk či řádků) !"));
}
}  // namespace

StepBudgetScope::StepBudgetScope(std::string file, int32_t page, int64_t steps)
    : work_(StepRefusal(file, page), steps) {}

bool StepBudgetScope::Refused() const { return work_.Refused(); }

bool TakeSteps(int64_t count) {
  switch (platform::ChargeSteps(count)) {
    case platform::StepCharge::kTaken: return true;
    case platform::StepCharge::kRefusedNow: SetLibError(platform::StepRefusalText()); return false;
    // Refused before, perhaps by the work of the caller that this read is
    // part of: a read that ends here tells why, unless a reason is pending.
    case platform::StepCharge::kRefused:
      if (LibError().empty()) SetLibError(platform::StepRefusalText());
      return false;
  }
  return false;
}

int64_t StepsTaken() { return platform::StepsTaken(); }

uint64_t CurrentWorkNumber() { return platform::CurrentWorkNumber(); }

ReadBudgetScope::ReadBudgetScope(int64_t bytes) {
  // An inner scope only raises the depth: its own bytes argument is ignored.
  if (readBudget.scopes++ == 0) {
    readBudget.bound = bytes;
    readBudget.taken = 0;
    readBudget.nestedFiles = 0;
    readBudget.number = ++readsStarted;
  }
}

// The counters keep their last values; at depth zero the queries below give 0, and the next
// outermost scope clears them.
ReadBudgetScope::~ReadBudgetScope() { --readBudget.scopes; }

bool TakeReadBudget(int64_t count, int64_t size) {
  if (readBudget.scopes == 0 || count <= 0) return true;
  if (size < 1) size = 1;
  // Dividing the room left, rather than multiplying the request, cannot overflow, and the product
  // charged below then fits. With 64000000 bytes free and a size of 1024, 62500 entries pass and
  // 62501 are refused.
  if (count > (readBudget.bound - readBudget.taken) / size) {
    SetLibError(Cz("Soubory, tabulky, pole a objekty formuláře jsou dohromady příliš velké !"));
    return false;
  }
  readBudget.taken += count * size;
  return true;
}

int64_t ReadBudgetTaken() { return readBudget.scopes == 0 ? 0 : readBudget.taken; }

uint64_t CurrentReadNumber() { return readBudget.scopes == 0 ? 0 : readBudget.number; }

int32_t CountNestedFile() { return readBudget.scopes == 0 ? 0 : ++readBudget.nestedFiles; }

}  // namespace qvo::formlib
