// dBASE-style table: opening, walking both ways, field values and one
// appended record that must read back after the table is opened again.
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/dbfcursor.h"
#include "db/dbftable.h"
#include "testkit/dbf_headers.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// Fuzzes a table file. The input is opened as a table, walked forward with its field values read,
// walked backward and given one more record. After a clean append the record count is kept, and a
// second opening of the same file must show that count without an error, or the target traps. A
// count still at -1 means that nothing was appended, and the second opening is skipped.
void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string path = fuzz::Put("seed.dbf", testkit::DbfHeader({{"KOD", 'C', 6}, {"CISLO", 'I', 4}, {"CENA", 'R', 6}, {"POZN", 'C', 3}}));
  seeds.Add("empty", fuzz::ReadFile(path));
  {
    TDbfCursor c;
    c.OpenTable(path);
    for (int i = 0; i < 5; ++i) {
      c.NewRecord();
      PadField(std::string("K") + char('A' + i), c.RecordBuffer() + 1, 6);
      // Gives -2, 998, 1998 and so on, so the seed holds a negative number too.
      const int32_t v = i * 1000 - 2;
      std::memcpy(c.RecordBuffer() + 7, &v, 4);
      const uint8_t minusPi[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
      std::memcpy(c.RecordBuffer() + 11, minusPi, 6);
      c.MarkModified();
    }
    c.Done();
  }
  seeds.Add("records", fuzz::ReadFile(path));
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put("in.dbf", std::string_view(reinterpret_cast<const char*>(data), size));
  ResetFailureState();
  int32_t count = -1;
  {
    TDbfTable t;
    t.Init(path);
    t.Open(0);
    if (DataErrorText.empty()) {
      // The extra byte keeps the buffer from being empty when the header gives a record length of
      // 0.
      std::vector<uint8_t> buf(size_t(t.RecordLength) + 1);
      fuzz::StepBound bound(100000, "walking a table");
      int walked = 0;
      for (t.First(buf.data()); DataErrorText.empty() && !t.AtEnd && walked < 300; t.Next(buf.data()), ++walked) {
        bound.Step();
        // Field numbers from 0 up to and including FieldCount are asked for, with a ceiling of 40
        // numbers per record however many the header claims.
        for (int n = 0; n <= t.FieldCount && n < 40; ++n) {
          if (t.FieldText(n, buf.data()).size() > 255u) __builtin_trap();
          t.FieldByte(n, buf.data());
          const TDbfField* f = t.FieldByNumber(n);
          if (f && f->Type == 'R') t.FieldReal(n, buf.data());
        }
      }
      for (t.Last(buf.data()); DataErrorText.empty() && !t.AtEnd && walked < 600; t.Prev(buf.data()), ++walked) bound.Step();
      // A walk may have ended on an error. The append is tried all the same, and count must depend
      // on its outcome alone.
      ResetFailureState();
      std::memset(buf.data(), ' ', buf.size());
      t.AppendRec(buf.data());
      if (DataErrorText.empty()) count = t.RecordCount;
      t.Close();
    }
  }
  if (count > 0) {
    // What was appended reads back.
    ResetFailureState();
    TDbfTable t;
    t.Init(path);
    t.Open(1);
    if (!DataErrorText.empty() || t.RecordCount != count) __builtin_trap();
    t.Close();
  }
  ResetFailureState();
  return 0;
}
