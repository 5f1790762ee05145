// The work one piece of file-driven work (a read of a form or a module, a
// drawn page, an activation, a run of a program, an import) may take, counted
// against one bound: a few bytes of a count may ask for a loop of millions of
// trips, and counts nested in one another multiply.
//
// Every loop whose number of trips a file gives charges its trips to the work
// under way. The count lives here, below the form library and the task
// layers alike, so that work which passes from one to the other is counted
// once: the state is per thread in this (shared) library, and a scope opened
// inside another shares the outermost one's count, bound and refusal text.
#pragma once
#include <cstdint>
#include <string>

namespace qvo::platform {

class StepBudgetScope {
 public:
  // Two million trips of a reading or walking loop take well under two
  // seconds; the largest work of the test kit takes a few thousand.
  static constexpr int64_t kSteps = 2000000;

  // Refusal: the Czech text (code page 1250) that tells, when the bound is
  // passed, which file asked for too much; the outermost scope's is told.
  explicit StepBudgetScope(std::string refusal, int64_t steps = kSteps);
  ~StepBudgetScope();
  StepBudgetScope(const StepBudgetScope&) = delete;
  StepBudgetScope& operator=(const StepBudgetScope&) = delete;
  // Whether the bound of the work under way was passed.
  bool Refused() const;
};

enum class StepCharge {
  kTaken,        // within the bound, or no work counted
  kRefusedNow,   // this charge passed the bound: the caller tells the refusal
  kRefused,      // the bound was passed before: told already
};

// Charges Count more steps to the work under way. A scope past its bound
// stays refused, so that every later loop of it ends at its first trip.
StepCharge ChargeSteps(int64_t count);

// The refusal text of the work under way (empty when none is counted).
const std::string& StepRefusalText();

// Whether work is counted on this thread and whether its bound was passed.
bool StepsCounted();
bool StepsRefused();

// The steps charged so far by the work under way (0 when none is counted).
int64_t StepsTaken();

// Tells one piece of counted work from the next: a number of the outermost
// scope alive on this thread, 0 when none is.
uint64_t CurrentWorkNumber();

}  // namespace qvo::platform
