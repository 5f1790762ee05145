#include "formlib/readbudget.h"

#include <atomic>

#include "formlib/deklar.h"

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

struct StepBudget {
  int32_t scopes = 0;
  int64_t bound = 0;
  int64_t taken = 0;
  bool refused = false;
  std::string file;
  int32_t page = 0;
  uint64_t number = 0;
};
std::atomic<uint64_t> worksStarted{0};
thread_local StepBudget stepBudget;
}  // namespace

StepBudgetScope::StepBudgetScope(std::string file, int32_t page, int64_t steps) {
  if (stepBudget.scopes++ == 0) {
    stepBudget.bound = steps;
    stepBudget.taken = 0;
    stepBudget.refused = false;
    stepBudget.file = std::move(file);
    stepBudget.page = page;
    stepBudget.number = ++worksStarted;
  }
}

StepBudgetScope::~StepBudgetScope() { --stepBudget.scopes; }

bool StepBudgetScope::Refused() const { return stepBudget.refused; }

bool TakeSteps(int64_t count) {
  if (stepBudget.scopes == 0) return true;
  if (stepBudget.refused) return false;
  if (count <= 0) return true;
  if (count <= stepBudget.bound - stepBudget.taken) {
    stepBudget.taken += count;
    return true;
  }
  stepBudget.refused = true;
  if (stepBudget.file.empty()) {
    SetLibError(Cz("Formulář žádá příliš mnoho práce (čar, bodů, buněk či řádků) !"));
  } else {
    SetLibError(Cz("Stranu ") + std::to_string(stepBudget.page) + Cz(" formuláře ") + stepBudget.file +
                Cz(" nelze vykreslit: žádá příliš mnoho práce (čar, bodů, buněk či řádků) !"));
  }
  return false;
}

int64_t StepsTaken() { return stepBudget.scopes == 0 ? 0 : stepBudget.taken; }

uint64_t CurrentWorkNumber() { return stepBudget.scopes == 0 ? 0 : stepBudget.number; }

ReadBudgetScope::ReadBudgetScope(int64_t bytes) {
  if (readBudget.scopes++ == 0) {
    readBudget.bound = bytes;
    readBudget.taken = 0;
    readBudget.nestedFiles = 0;
    readBudget.number = ++readsStarted;
  }
}

ReadBudgetScope::~ReadBudgetScope() { --readBudget.scopes; }

bool TakeReadBudget(int64_t count, int64_t size) {
  if (readBudget.scopes == 0 || count <= 0) return true;
  if (size < 1) size = 1;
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
