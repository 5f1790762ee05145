/*
 * Fills the task layer's callbacks with language functions, which supply the current task's
 * symbols, end programs, report online checks and judge a module's currency by its condition
 * symbols and source stamps.
 */
#include "lang/taskport.h"

#include "common/condsym.h"
#include "common/failure.h"
#include "lang/preproc.h"
#include "lang/programs.h"
#include "tasks/langport.h"
#include "tasks/taskrec.h"

namespace qvo {

void InstallLangTaskPort() {
  CurrentTaskSymbols = [] {
    TTaskSymbolContext c;
    // Without a current task the context keeps its default values.
    if (CurrentTask) {
      c.taskName = CurrentTask->Name;
      c.period = CurrentTask->Period;
    }
    return c;
  };
  TLangPort& p = LangPort();
  p.EndSubtaskProgram = [](TTaskRec* task) { EndSubtaskProgram(task); };
  p.FreeOnlineProgram = [] { FreeOnlineProgram(); };
  p.OnlineChecksRunning = [] { return OnlineFieldChecksRunning(); };
  p.ModuleSymbolsMatch = [](const std::vector<TCondSymbol>& stored) {
    TCondSymbolTable table;
    PrepareCondSymbols(table);
    // An error while preparing the symbols counts as no match; the table is freed either way.
    const bool match = ErrorText.empty() && CondSymbolsMatch(table, stored);
    FreeCondSymbols(table);
    return match;
  };
  p.SourcesChanged = [](const std::vector<uint8_t>& bytes, const std::string& basePath) {
    std::vector<TSourceFileStamp> stamps;
    // Stamps lie end to end, kDiskSize bytes each.
    for (size_t i = 0; i + TSourceFileStamp::kDiskSize <= bytes.size(); i += TSourceFileStamp::kDiskSize) {
      TSourceFileStamp s;
      // A stamp that does not read counts as a change.
      if (!s.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data() + i), TSourceFileStamp::kDiskSize)))
        return true;
      stamps.push_back(s);
    }
    bool allMatch = true;
    std::string failed;
    SourceFilesUnchanged(stamps, basePath, allMatch, failed);
    const bool locked = !ErrorText.empty();
    // The error is noted in locked and then cleared, so this check leaves none behind for its
    // caller.
    ErrorText.clear();
    // A file that cannot be opened does not make the module stale.
    return !allMatch && failed.empty() && !locked;
  };
}

}  // namespace qvo
