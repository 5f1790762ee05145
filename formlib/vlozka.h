// A sheet: the sections of a form part built from the code lists of a sheet
// template; its file reader, and the process-wide sheet code list that marks
// cells of two sections.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/duty.h"

namespace qvo::formlib {

class TVykOddil;

struct SheetComponent {
  std::string Typ;  // 1
  std::string Ide;  // 20
};

struct SheetSection {
  std::string Vzor;    // 20, a bare file name in odd
  std::string MutOdd;  // 1
  std::string Seznam;  // 8
  std::vector<SheetComponent> components;
};

struct TVlozka {
  std::string Path;     // 255
  std::string VloVzor;  // 20, a bare file name in vzo
  std::vector<SheetSection> Sections;
  TRazeniStranTisku PrintOrder;
  int32_t UseStripGeometry = 0;
  float BCIdentVyska = 0, BCIdentYPos = 0;
  std::string RvkKod, PlatiOd;  // 30 each

  void Clear();
  // 0; 2 file missing; otherwise the code of the open or of the reading.
  // Every failure is shown in one box and LibError emptied; a text left by a
  // reading that returned 0 is a failure too.
  int Load();
  int ReadKeys(TBufFil& f, int& code);
};

struct SheetCodeEntry {
  std::string code;   // 4
  std::string flags;  // 14
};
// Loads vlo/VLOZZN.CSV once (a missing file leaves the list empty); a line
// that cannot be read stops the reading with one box, and is dropped.
int LoadSheetCodeList();
void FreeSheetCodeList();
const std::vector<SheetCodeEntry>* SheetCodeList();
// Marks the data cells of a row of section A050 or A060 whose code the list flags.
void MarkSheetCodeCells(TVykOddil* section, int32_t row, const std::string& code);

}  // namespace qvo::formlib
