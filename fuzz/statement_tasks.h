// The two statement tasks of the targets that read task data: "vyk" (TK3)
// and "dvo" (TK2, only its identifier), written into the work folder and
// active for the whole run, with the identity code tables.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/chars.h"
#include "common/config.h"
#include "fuzz/fuzz_support.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

namespace qvo::fuzz {

struct StatementTasks {
  ui::ScriptedUi ui;
  testkit::CheckTask primary, second;
  explicit StatementTasks(const testkit::StatementTaskOptions& vyk)
      : primary(testkit::StatementTask("vyk", vyk)),
        second(testkit::StatementTask("dvo", testkit::StatementTaskOptions().Plain().NoCisobd())) {
    const std::string base = WorkFolder() + "tasks/";
    std::filesystem::create_directories(base);
    second.tk2 = true;
    primary.Write(base);
    second.Write(base);
    if (!primary.Activate(base, &second)) std::abort();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
  }
};

}  // namespace qvo::fuzz
