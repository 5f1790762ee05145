// Old binary workbooks chosen for the XLS import (seeds in corpus/xls_reader,
// written by a spreadsheet library, and the editor tests' workbook saved by a
// spreadsheet program): the reader gives sheets of cell texts or a refusal.
#include <string>

#include "editor/xlsbook.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xls_common.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("cell_kinds.xls", fuzz::ReadFile(QVO_SOURCE_DIR "/editor/tests/data/cell_kinds.xls"));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put("in.xls", std::string_view(reinterpret_cast<const char*>(data), size));
  TXlsReadBook book;
  std::string error;
  const bool ok = ReadBiffWorkbook(path, book, error);
  fuzz::CheckWorkbookRead(ok, book, error);
  return 0;
}
