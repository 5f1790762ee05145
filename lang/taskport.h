// Connects the task layer to the task program language: the calls the task
// layer makes upwards (ending a task's programs, the module currency check's
// symbol states and source stamps) and the current task's values that the
// preprocessor's predefined symbols are made of.
#pragma once

namespace qvo {

// Installs the language's side of the task layer's port. The program calls
// it at start-up.
void InstallLangTaskPort();

}  // namespace qvo
