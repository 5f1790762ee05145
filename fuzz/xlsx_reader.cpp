// Office Open XML workbooks chosen for the XLS import: whatever the zip and
// its XML hold, the reader gives sheets of cell texts or a refusal.
#include <string>

#include "editor/xlsbook.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xls_common.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  TXlsBook book;
  book.Sheets.resize(2);
  book.Sheets[0].Name = "A";
  book.Sheets[0].Cell(1, 2).Text = "12.5";
  book.Sheets[0].Cell(0, 0).Edges[kXlsEdgeTop] = kXlsLineDouble;
  book.Sheets[0].Merges.push_back({0, 2, 0, 0});
  book.Sheets[1].Name = "B";
  book.Sheets[1].Cell(3, 4).Text = "x";
  std::string error;
  const std::string path = fuzz::WorkFolder() + "seed.xlsx";
  if (SaveXlsBook(book, path, error)) seeds.Add("book", fuzz::ReadFile(path));
  fuzz::Remove("seed.xlsx");
  seeds.Add("cell_kinds.xlsx", fuzz::ReadFile(QVO_SOURCE_DIR "/editor/tests/data/cell_kinds.xlsx"));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put("in.xlsx", std::string_view(reinterpret_cast<const char*>(data), size));
  TXlsReadBook book;
  std::string error;
  const bool ok = ReadXlsxWorkbook(path, book, error);
  fuzz::CheckWorkbookRead(ok, book, error);
  return 0;
}
