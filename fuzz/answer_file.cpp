// Foreign-system answers: any bytes read by the checking pass over a
// statement task with two statements. The pass stores nothing, whatever
// the text says, and a failure names the line.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/buftext.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "editor/foreignfiles.h"
#include "exchange/identindex.h"
#include "fuzz/fuzz_support.h"
#include "platform/cp1250.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

using namespace qvo;

namespace {

// The first seed is a whole text, a definition part followed by data for the first statement that
// Install stores.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("answer",
            "vykaz_def=1\r\n  jm_vyk=\"vyk\"\r\n  pole_def=1\r\n    db_jmeno=\"FI\"\r\n    typ=I\r\n    maska=\"\"\r\n"
            "    oddil=\"A\"\r\n    radek=1\r\n    sloupec=2\r\n    leg_rad=\"x\"\r\n    leg_slp=\"y\"\r\n    *\r\n  *\r\n"
            "\r\n\r\nvykaz_data=1,1\r\n  jm_vyk=\"vyk\"\r\n  ident=\"25596641\",\"1203\"\r\n  pole_data=3\r\n"
            "    FI=\"12\"\r\n    FC=\r\n    ICO=\"25596641\"\r\n  *\r\n");
  // Addresses the second statement, with the form name in capitals and values at the edge: a day
  // that does not exist, a number beyond the range of a double and an empty value.
  seeds.Add("values", "vykaz_data=1,1\r\n jm_vyk=\"VYK\"\r\n ident=\"11111111\",\"1203\"\r\n pole_data=4\r\n"
                      "  FD=\"31.02.2012\"\r\n  FO=\"1e400\"\r\n  FB=\"A\"\r\n  FX=\r\n *\r\n");
  // The quote after jm_vyk is never closed.
  seeds.Add("bad", "vykaz_data=2,3\r\n ident=\"1\"\r\n jm_vyk=\"x\r\n");
}

struct Setup {
  std::vector<TFormTaskEntry> parts;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;  // as stored
  std::unique_ptr<TDataINavigSupp> index;
};

// Builds the task once per process and keeps it for all inputs, which is sound only because each
// run checks that the records have not changed. A failed step traps, as no input could be judged
// without the task.
Setup* Install() {
  static Setup* setup = [] {
    auto* s = new Setup;
    testkit::CheckTask t = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Form("vyk.zip", "vyk.v01"));
    t.programName.clear();
    t.Write(fuzz::WorkFolder());
    if (!t.Activate(fuzz::WorkFolder())) __builtin_trap();
    TDataComplex* c = CurrentTask->Complex.get();
    if (!testkit::AddStatement(c, "25596641", "1203") || !testkit::AddStatement(c, "11111111", "1203"))
      __builtin_trap();
    if (!CommitComplex(c)) __builtin_trap();
    for (int32_t r = 1; r <= 2; ++r) {
      // The copies are taken after the commit, by the same GotoRec that the later comparison uses.
      GotoRec(c, r);
      s->records.push_back({r, CurrentTask->RecordBuffer});
    }
    ListEditorTasks(kEditorModeStatements, s->parts);
    s->index = std::make_unique<TDataINavigSupp>();
    return s;
  }();
  return setup;
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifndef QVO_MEGABYTE_RUN
  if (size > 65536) return 0;
#endif
  Setup* setup = Install();
  // The text object takes a writable buffer, while the input is const; the copy has to outlive the
  // reading.
  std::vector<char> block(data, data + size);
  ResetFailureState();
  TBufTextFile f;
  f.InitBufMemText(int32_t(block.size()), block.data());
  f.OpenBufFile(kBufModeReadOnly);
  int records = 0;
  const bool ok = ReadAnswerText(*setup->index, setup->parts, f, false, records);
  f.CloseBufFile();
  // Runs whether the text was accepted or refused, since neither may alter a stored record.
  for (const auto& [r, bytes] : setup->records) {
    GotoRec(CurrentTask->Complex.get(), r);
    if (CurrentTask->RecordBuffer != bytes) __builtin_trap();
  }
  // The failure state was reset before the reading, so a line number found here belongs to this
  // input.
  if (!ok && ErrorText.find(Cz(" na řádce ")) == std::string::npos) __builtin_trap();
  ResetFailureState();
  return 0;
}
