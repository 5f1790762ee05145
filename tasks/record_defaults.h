// The defaults of a new blank record: each data item's default text (its
// mask text) stored into the record, typed by the field's type letter or as
// a period code relative to the task's period.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "tasks/taskrec.h"

namespace qvo {

// Text N of the task's text table (at most 255 characters). The module
// loader installs it; without it no item has a default.
extern std::function<std::string(const TTaskRec&, uint16_t)> TaskTextItemHook;
std::string GetTaskTextItem(const TTaskRec& task, uint16_t n);

void ApplyNewRecordDefaults(TTaskRec* task);
void ApplyItemDefault(TTaskRec& task, uint16_t item);

}  // namespace qvo
