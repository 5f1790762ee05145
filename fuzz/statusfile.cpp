// Status file: reading back the history lists, editor and browser settings.
#include <string>

#include "common/failure.h"
#include "common/mru.h"
#include "common/statusfile.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

TMruList g_lists[6];

// StatusData keeps bare pointers to these lists, so both callers empty them and hook them up again
// after ResetStatusData and before the status file is saved or loaded.
void UseLists() {
  for (int i = 0; i < 6; ++i) {
    g_lists[i] = TMruList();
    StatusData.mruLists[size_t(i)] = &g_lists[i];
  }
}

void MakeSeeds(fuzz::Seeds& seeds) {
  ResetStatusData();
  UseLists();
  for (auto& l : g_lists) {
    MruUpdate(l, "/tmp/a.txt");
    MruUpdate(l, "/home/u/\x9e\x6c\x75\x9d.txt");
  }
  UserFolder = fuzz::WorkFolder();
  // True saves the file into UserFolder, and the target passes false to load it.
  SaveLoadStatusFile(true);
  seeds.Add("written", fuzz::ReadFile(fuzz::WorkFolder() + "tosk.pcw"));
  ResetStatusData();
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Put("tosk.pcw", std::string_view(reinterpret_cast<const char*>(data), size));
  ResetFailureState();
  ResetStatusData();
  UseLists();
  UserFolder = fuzz::WorkFolder();
  SaveLoadStatusFile(false);
  // No message is fine, but one that is there must end with a full stop.
  if (!ErrorText.empty() && ErrorText.back() != '.') __builtin_trap();
  ResetStatusData();
  ResetFailureState();
  return 0;
}
