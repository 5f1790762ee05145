// The step budget (platform/stepbudget.h) as the program's layers use it: a
// scope around each piece of work a file drives (a module's read, an
// activation, a program's load and run, an import), and a charge for each
// trip of a loop whose count the file gives. A refusal leaves its text in
// DataErrorText, naming the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "platform/stepbudget.h"

namespace qvo {

class FileWorkScope {
 public:
  // File: the name the refusal tells (code page 1250).
  explicit FileWorkScope(std::string_view file, int64_t steps = platform::StepBudgetScope::kSteps);
  FileWorkScope(const FileWorkScope&) = delete;
  FileWorkScope& operator=(const FileWorkScope&) = delete;
  bool Refused() const { return work_.Refused(); }

 private:
  platform::StepBudgetScope work_;
};

// The refusal text of FileWorkScope for File.
std::string FileWorkRefusal(std::string_view file);

// False when Count more steps pass the bound of the work under way (and for
// every charge after that), with the refusal in Text (DataErrorText for the
// data and task layers, ErrorText for a program's run) unless a text is
// pending there. True when no work is counted.
bool TakeWorkSteps(int64_t count, std::string& text = DataErrorText);

}  // namespace qvo
