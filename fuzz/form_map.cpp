// Form maps (".wpo"): any bytes, scrambled as shipped, read into the place
// table of a task with a few fields.
#include <string>

#include "common/failure.h"
#include "db/descr.h"
#include "exchange/formmaps.h"
#include "fuzz/fuzz_support.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("map", "mapa\r\nICO 1 64 0 0 10.5 20 30 5 9\r\nOA101AR01S01,2,128,1,2,1,2,3,4,8;\r\nX1 2 3 4 5;\r\n");
  seeds.Add("bad", "h\r\nICO 32767 1 1 1;\r\nNAZEV 1 x;\r\n");
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds are plain texts; the reader sees them scrambled.
  const std::string plain(reinterpret_cast<const char*>(data), size);
  fuzz::Put("m.wpo", testkit::ScrambledModuleText(plain));
  ResetFailureState();
  TTaskRec task;
  task.TaskDir = fuzz::WorkFolder();
  task.FieldTable = std::make_unique<TDbFieldTable>();
  int32_t offset = 4;
  for (const char* name : {"ICO", "OA101R01S01", "NAZEV"}) {
    TFieldDescr f;
    f.Name = name;
    f.Type = 'C';
    f.Offset = offset;
    f.Length = 8;
    offset += 8;
    task.FieldTable->Fields.push_back(f);
  }
  ReadFormMap(&task, "m.wpo", 1);
  if (GetFieldPlaceCount(&task) > task.FieldTable->Count()) __builtin_trap();
  ResetFailureState();
  return 0;
}
