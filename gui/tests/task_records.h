// The records a program run left in a task's data, read field by field.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "platform/files.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"

namespace qvo::testdemo {

// Walks C's records from the top, handing Each the data of the named fields
// in order; the walk stops at a record that lacks one of them.
inline void ForEachRecord(TDataComplex* c, const std::vector<std::string>& names,
                          const std::function<void(const std::vector<const uint8_t*>&)>& each) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  std::vector<const uint8_t*> fields(names.size());
  for (GoTop(c); !c->AtEnd; GoNext(c)) {
    for (size_t i = 0; i < names.size(); ++i) {
      fields[i] = FieldInfoByName(c, names[i], type, number, decimals, length);
      if (!fields[i]) return;
    }
    each(fields);
  }
}

// The same over task Task of the user folder User, activated through the
// task register as the program activates it; the engine is stopped and the
// failure texts emptied afterwards.
inline void ForEachTaskRecord(const std::string& user, const std::string& task,
                              const std::vector<std::string>& names,
                              const std::function<void(const std::vector<const uint8_t*>&)>& each) {
  UserFolder = platform::PathFromOs(user);
  if (BTInitEngine(false, 50) <= 0) return;
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  const auto entries = t.RegisterEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == task && t.ActivatePrimaryTask(int(i)) && CurrentTask)
      ForEachRecord(CurrentTask->Complex.get(), names, each);
  t.ShutdownTaskLayer();
  BTExitEngine();
  ResetFailureState();
}

}  // namespace qvo::testdemo
