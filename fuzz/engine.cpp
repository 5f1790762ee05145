// The engine's files: a data file, its index file and a journal, opened in
// journal mode (an unfinished change is rolled back first), then walked,
// read and changed. The input holds three files, see SplitParts.
#include <cerrno>
#include <cstring>
#include <string>

#include "common/failure.h"
#include "db/btree.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "db/fileops.h"
#include "db/keybytes.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

std::string IntKey(int32_t v) { return ValueKeyBytes(&v, kKeyInt32); }

const std::string& Names() {
  static const std::string names = fuzz::WorkFolder() + "e.tk3;" + fuzz::WorkFolder() + "e.tkx";
  return names;
}

void Start() {
  BTResetEngineState();
  BTInitEngine(false, 8);
  BTSetFlushOnMark(true);
}

std::string Files() {
  return fuzz::JoinParts({fuzz::ReadFile(fuzz::WorkFolder() + "e.tk3"), fuzz::ReadFile(fuzz::WorkFolder() + "e.tkx"),
                          fuzz::ReadFile(fuzz::WorkFolder() + "e.dia")});
}

void MakeSeeds(fuzz::Seeds& seeds) {
  Start();
  TBTKeyDescr keys[20];
  keys[0] = {4, false};
  keys[1] = {8, true};
  BTCreateFileBlock(Names(), 24, 2, keys);
  TFileBlock* h = nullptr;
  BTOpenFileBlock(h, Names(), false, false, true, false);
  std::string rec(24, '\0');
  for (int i = 1; i <= 40; ++i) {
    std::memcpy(rec.data() + 4, &i, 4);
    int32_t n = 0;
    BTAddRec(h, n, rec.data());
    BTAddKey(h, 1, n, IntKey(i * 3));
    BTAddKey(h, 2, n, std::string(8, char('a' + i % 7)));
  }
  BTCloseFileBlock(h);
  seeds.Add("closed", Files());
  // A change cut off in the middle leaves its journal behind.
  BTOpenFileBlock(h, Names(), false, false, true, false);
  FaultFileOps faults(&CurrentFileOps());
  SetFileOps(&faults);
  faults.FailAt(FaultFileOps::kWrite, 3, EIO, true);
  for (int i = 0; i < 60 && !faults.Triggered(); ++i) BTAddKey(h, 1, 1, IntKey(1000 + i));
  BTAbandonFileBlock(h);
  SetFileOps(nullptr);
  seeds.Add("interrupted", Files());
  BTResetEngineState();
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 3);
  fuzz::Put("e.tk3", parts[0]);
  fuzz::Put("e.tkx", parts[1]);
  if (parts[2].empty())
    fuzz::Remove("e.dia");
  else
    fuzz::Put("e.dia", parts[2]);
  ResetFailureState();
  Start();
  TFileBlock* h = nullptr;
  BTOpenFileBlock(h, Names(), false, false, true, false);
  if (BTStatus.ok && h) {
    fuzz::StepBound bound(200000, "walking the engine's keys");
    for (int key = 1; key <= 3; ++key) {
      int32_t rec = 0;
      std::string s;
      BTResetStatus();
      for (int i = 0; i < 500; ++i) {
        bound.Step();
        BTNextKey(h, key, rec, s);
        if (!BTStatus.ok) break;
      }
      BTResetStatus();
      s = IntKey(30);
      BTSearchKey(h, key, rec, s);
      BTResetStatus();
    }
    // Records are read and written whole: only with a buffer of the length
    // the header gives (very long records are left to the key walks).
    const int32_t lenRec = h->keys[0].PageLen;
    if (lenRec > 0 && lenRec <= (1 << 20)) {
      std::string buf(size_t(lenRec), '\0');
      for (int32_t r = 1; r <= 50; ++r) {
        BTResetStatus();
        BTGetRec(h, r, buf.data());
      }
      BTResetStatus();
      int32_t n = 0;
      BTAddRec(h, n, buf.data());
      if (BTStatus.ok) {
        BTAddKey(h, 1, n, IntKey(77));
        BTResetStatus();
        BTDeleteKey(h, 1, n, IntKey(77));
        BTResetStatus();
        BTDeleteRec(h, n);
      }
    }
    BTResetStatus();
    BTCloseFileBlock(h);
  }
  BTResetEngineState();
  ResetFailureState();
  return 0;
}
