/*
 * Keeps one step count per thread, which the outermost StepBudgetScope starts and nested scopes
 * share. ChargeSteps adds to it until a charge would pass the bound, then refuses until a new
 * outermost scope resets the state. With no scope open, charges are accepted uncounted.
 */
#include "platform/stepbudget.h"

#include <atomic>
#include <utility>

namespace qvo::platform {

namespace {
struct StepBudget {
  int32_t scopes = 0;
  int64_t bound = 0;
  int64_t taken = 0;
  bool refused = false;
  std::string refusal;
  uint64_t number = 0;
};
// Shared by all threads, so numbers differ between them; the pre-increment starts at 1, leaving 0
// for no work.
std::atomic<uint64_t> worksStarted{0};
thread_local StepBudget stepBudget;
const std::string kNone;
}  // namespace

StepBudgetScope::StepBudgetScope(std::string refusal, int64_t steps) {
  if (stepBudget.scopes++ == 0) {
    stepBudget.bound = steps;
    stepBudget.taken = 0;
    stepBudget.refused = false;
    stepBudget.refusal = std::move(refusal);
    stepBudget.number = ++worksStarted;
  }
}

StepBudgetScope::~StepBudgetScope() { --stepBudget.scopes; }

bool StepBudgetScope::Refused() const { return stepBudget.refused; }

StepCharge ChargeSteps(int64_t count) {
  if (stepBudget.scopes == 0) return StepCharge::kTaken;
  if (stepBudget.refused) return StepCharge::kRefused;
  if (count <= 0) return StepCharge::kTaken;
  // Subtracting avoids the overflow that taken + count could cause. With bound 10 and taken 8, a
  // charge of 2 fits; 3 is refused and taken stays 8.
  if (count <= stepBudget.bound - stepBudget.taken) {
    stepBudget.taken += count;
    return StepCharge::kTaken;
  }
  stepBudget.refused = true;
  return StepCharge::kRefusedNow;
}

const std::string& StepRefusalText() { return stepBudget.scopes == 0 ? kNone : stepBudget.refusal; }

bool StepsCounted() { return stepBudget.scopes > 0; }

bool StepsRefused() { return stepBudget.scopes > 0 && stepBudget.refused; }

int64_t StepsTaken() { return stepBudget.scopes == 0 ? 0 : stepBudget.taken; }

uint64_t CurrentWorkNumber() { return stepBudget.scopes == 0 ? 0 : stepBudget.number; }

}  // namespace qvo::platform
