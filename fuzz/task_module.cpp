// Task modules: the currency check and the reading of a member's blocks into
// a task record, for both kinds. Damage may only give the damaged-library
// text or "not current".
#include <string>
#include <vector>

#include "common/failure.h"
#include "fuzz/fuzz_support.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "testkit/module_builder.h"
#include "testkit/tlb_builder.h"

using namespace qvo;

namespace {

// Both seeds come from this one module, encoded as kind 9 and as kind 8. The first sheet stays at
// its defaults and only the second is filled.
testkit::TaskModuleBuilder Sample() {
  testkit::TaskModuleBuilder m;
  m.moduleName = "a";
  m.description.Field("ICO", 'C', 8);
  m.description.Cycle("01", 2).Field("R", 'I').End();
  m.description.Relation('R', "NAZ", "B.NAZEV", "a", 'C', 20, 0, 2);
  m.keys.push_back({"ICO", 8, 0});
  m.texts.push_back("########");
  m.fieldTexts.push_back("C(X)");
  m.linkFields.push_back({"ICO", 1});
  m.linkedTable.push_back({"a", -32768, 0});
  m.linkedList.push_back(1);
  m.identItems = {{0, 0}, {0, 0}};
  // The explicit length 11 keeps the zero bytes: from the bare literal the string would end at the
  // first zero, after 3 bytes.
  m.zItems.push_back(std::string("C\x04\x01\x00\x00\x01\x00\x00\x00\x00\x00", 11));
  m.baseTables.push_back("abcd");
  m.in2Mask = "\x01";
  m.labels.push_back({7, "Popis"});
  m.caseFieldNo = 1;
  m.caseFieldName = "ICO";
  m.caseItemNo = 2;
  m.caseValues = {"S1", "S2"};
  m.sheets.resize(2);
  m.sheets[1].in2Mask = std::string(1, '\x05');
  m.sheets[1].zItems.push_back(std::string("C\x08\x01\x00\x00\x01\x00\x00\x00\x00\x00", 11));
  m.sheets[1].baseTables.push_back("12345678");
  m.sheets[1].formNames.push_back(std::string("\x03ICO", 4));
  return m;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  const testkit::TaskModuleBuilder m = Sample();
  seeds.Add("reduced", m.Member(9));
  seeds.Add("full", m.Member(8));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string member(reinterpret_cast<const char*>(data), size);
  testkit::TlbBuilder lib;
  // The same bytes go in under both kinds, so each input is read both ways, whichever seed it grew
  // from.
  lib.Add(4, 9, ".a", member);
  lib.Add(4, 8, ".a", member);
  const std::string path = fuzz::Put("a.tlb", lib.Bytes());
  ResetFailureState();
  ResetTaskState();
  ResetRecordState();
  TaskAbort = 0;
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  ResetTaskForActivation(t);
  // The name matches the member ".a", and the folder is the one a.tlb was put into.
  t->Name = "a";
  t->ModuleName = "a";
  t->TaskDir = fuzz::WorkFolder();
  t->State = kTaskInitialized;
  SetCurrentTask(t);
  const std::vector<uint8_t> bytes(member.begin(), member.end());
  for (int kind : {9, 8}) {
    ModuleIsCurrent(*t, bytes, kind, path);
    // The verdict on currency is not used: the read runs on a module that is not current too, and
    // starts without an old message.
    DataErrorText.clear();
    if (ReadTaskModule(*t, path, kModuleMemberType, kind)) {
      TaskTextItem(*t, 1);
      TaskFieldText(*t, 1);
    }
    // One task record serves both passes, so what kind 9 left in it has to go before kind 8 is
    // read, the error text and the abort flag included.
    FreeModuleParts(*t, 9);
    t->KeyTable.reset();
    t->RecordLength = 0;
    DataErrorText.clear();
    TaskAbort = 0;
  }
  ResetTaskState();
  ResetRecordState();
  ResetFailureState();
  return 0;
}
