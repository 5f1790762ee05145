// The statement task the data and editor cases share.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/scaling/scaling.h"
#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

namespace qvo::scaling {

// Builds the shared statement data: FreshTask activates an empty task, AddStatements fills and
// commits it, and TaskWith does both. Respondent numbers are spaced 37 apart, so index 2 gives
// "10000074". Any refused step ends the case through Fail.
std::string Ico(int64_t i) {
  char t[16];
  std::snprintf(t, sizeof t, "%08lld", 10000000LL + i * 37);
  return t;
}

TDataComplex* FreshTask(const std::string& caseName) {
  // Deactivation comes before Folder, which deletes the directory a previous call for the same
  // case may still be using.
  testkit::CheckTask::Deactivate();
  ClearErrors();
  const std::string folder = Folder(caseName);
  testkit::CheckTask task = testkit::StatementTask("bench", testkit::StatementTaskOptions().NoCisobd());
  task.Write(folder);
  if (!task.Activate(folder)) Fail(caseName, "activation");
  UserFolder = folder;
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  // The pointer is borrowed from CurrentTask, so fetch it again after another FreshTask.
  return CurrentTask->Complex.get();
}

void AddStatements(const std::string& caseName, TDataComplex* c, int64_t n) {
  // Stored in an order unlike the key's: periods outside, IČO inside.
  const int64_t icos = std::max<int64_t>(1, n / 4);
  for (int64_t i = 0; i < n; ++i) {
    char period[8];
    std::snprintf(period, sizeof period, "%02d%02d", 12, int(1 + (i / icos) % 12));
    if (!testkit::AddStatement(c, Ico(i % icos), period)) Fail(caseName, "add");
  }
  if (!testkit::CheckTask::Commit(c)) Fail(caseName, "commit");
}

TDataComplex* TaskWith(const std::string& caseName, int64_t n) {
  TDataComplex* c = FreshTask(caseName);
  AddStatements(caseName, c, n);
  return c;
}

}  // namespace qvo::scaling
