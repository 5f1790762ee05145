// dBASE-style index with its table: walks, seeks and a posted record. The
// input holds two files (table, index), see SplitParts.
#include <cstring>
#include <string>

#include "common/chars.h"
#include "common/failure.h"
#include "db/dbfcursor.h"
#include "db/dbftable.h"
#include "testkit/dbf_headers.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// Fuzzes an index together with its table. The input splits into table bytes and index bytes, each
// put into a file. The index is first walked, searched and changed on its own, then put back and
// used through a cursor that seeks, edits and adds a record. Most steps run only while
// DataErrorText is empty, so the failure state is reset between the two stages to keep an error in
// the first from silencing the second.
void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string table = fuzz::Put("seed.dbf", testkit::DbfHeader({{"KOD", 'C', 6}, {"CISLO", 'I', 4}, {"POZN", 'C', 3}}));
  for (int maxEntries : {4, 24}) {
    const std::string index = fuzz::Put("seed.ndx", testkit::NdxHeader(10, uint16_t(maxEntries), "KOD+CISLO"));
    // Put back to a bare header, so that the second index does not start with the records posted
    // in the first pass.
    fuzz::Put("seed.dbf", testkit::DbfHeader({{"KOD", 'C', 6}, {"CISLO", 'I', 4}, {"POZN", 'C', 3}}));
    {
      TDbfCursor c;
      c.OpenTable(table);
      c.AddIndex(index);
      for (int i = 0; i < 30; ++i) {
        c.NewRecord();
        // The keys arrive out of order: i = 3 gives V3 and i = 4 gives C4, since 28 % 26 is 2.
        PadField(std::string(1, char('A' + i * 7 % 26)) + char('0' + i % 10), c.RecordBuffer() + 1, 6);
        const int32_t v = i;
        // Byte 7 is where CISLO starts: one byte ahead of the fields, then the 6 of KOD.
        std::memcpy(c.RecordBuffer() + 7, &v, 4);
        c.MarkModified();
      }
      c.Done();
    }
    seeds.Add("posted" + std::to_string(maxEntries), fuzz::JoinParts({fuzz::ReadFile(table), fuzz::ReadFile(index)}));
  }
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 2);
  const std::string table = fuzz::Put("in.dbf", parts[0]);
  const std::string index = fuzz::Put("in.ndx", parts[1]);
  ResetFailureState();
  {
    TNdxIndex ix;
    ix.Init(index);
    ix.Open(66);
    fuzz::StepBound bound(100000, "walking an index");
    int walked = 0;
    for (ix.First(); DataErrorText.empty() && !ix.AtEnd && walked < 500; ix.Next(), ++walked) bound.Step();
    // The count carries on from the forward walk, so both together stop at 1000 steps even if the
    // index's links form a ring.
    for (ix.Last(); DataErrorText.empty() && !ix.AtEnd && walked < 1000; ix.Prev(), ++walked) bound.Step();
    if (DataErrorText.empty()) ix.Seek("K");
    if (DataErrorText.empty()) ix.AddKey("K", 99);
    if (DataErrorText.empty()) ix.DeleteKey("K", 99);
    ix.Close();
  }
  ResetFailureState();
  // AddKey and DeleteKey may have changed the file; the cursor starts from the input's own bytes
  // again.
  fuzz::Put("in.ndx", parts[1]);
  {
    TDbfCursor c;
    c.OpenTable(table);
    if (DataErrorText.empty()) c.AddIndex(index);
    if (DataErrorText.empty()) {
      fuzz::StepBound bound(100000, "walking a table by its index");
      c.First();
      c.Seek(MakeSortKey("c", true));
      if (DataErrorText.empty() && !c.AtEnd() && c.Table->RecordLength > 1) {
        c.RecordBuffer()[1] = 'Z';
        c.MarkModified();
        c.Last();
      }
      for (int i = 0; i < 50 && DataErrorText.empty() && !c.AtEnd(); ++i) {
        bound.Step();
        c.Prev();
      }
      if (DataErrorText.empty()) {
        c.NewRecord();
        c.MarkModified();
      }
    }
    c.Done();
  }
  ResetFailureState();
  return 0;
}
