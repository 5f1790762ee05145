// The editor's XLS exchange: the classic sections of the open statement
// exported into workbooks (command 322), and a rectangle of a workbook's
// cells read into the fields of one classic section (command 323).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/xlsbook.h"
#include "platform/stepbudget.h"

namespace qvo {

class TDataEditor;

// --- Export ----------------------------------------------------------------

// What one export keeps across the parts and tasks it runs over.
struct TXlsExportState {
  std::unique_ptr<TXlsBook> Book;
  int32_t SheetCount = 0;
  int32_t Sheet = -1;       // index of the current sheet in Book
  std::string SheetName;    // <= 255
  bool Saved = false;
  int32_t FileCount = 0;
  int32_t PageBase = 0;
};

// Carries out one worksheet command script on the state's book: in
// per-section mode each section goes to a file of its own named after
// OutputName. False when the script stopped with an error (shown, and left
// in ErrorText).
bool RunXlsScript(TXlsExportState& state, const std::string& scriptFile, const std::string& outputName,
                  bool perSection);

// The name of a per-section workbook: Prefix + "_" + three digits of the
// file counter + "_" + the sheet name made safe as a file name.
std::string XlsSectionFileName(const std::string& prefix, int32_t counter, const std::string& sheetName);

// The cell text a place's form text becomes in the workbook.
std::string XlsCellText(const std::string& formText);

// Command 322 of the editor. The export's work (every command of every
// script it carries out, with whatever runs meanwhile) is bounded as a
// whole: past the bound the export stops, told in a box, and saves no
// workbook it was filling.
void ExportStatementToXls(TDataEditor& editor);
// The export's bound, held so that a test may lower it.
constexpr int64_t kXlsExportSteps = platform::StepBudgetScope::kSteps;
int64_t& XlsExportStepBound();

// --- Import ----------------------------------------------------------------

// The parts of a classic section's field name: "L1O2R01S1" is the sheet
// part "L1", the section part "O2", the row part "R01" and the column part
// "S1". False when the name is not one.
bool SplitSectionFieldName(std::string_view name, std::string& sheet, std::string& section, std::string& row,
                           std::string& column);

// What the user chose in the workbook view.
struct TXlsImportSelection {
  std::string FileName;
  int32_t SheetIndex = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // cells, from 0, inclusive
  // The area's texts by position, row by row (row * width + column), code
  // page 1250; a position not held is an empty cell. Only the cells that hold
  // something are kept, so that an area as large as the view allows costs
  // what the workbook holds, not what the rectangle spans.
  std::map<size_t, std::string> Cells;
  std::set<size_t> Unreadable;  // positions the reader could not read
  // Fills Cells from texts given row by row (the area's width is Right - Left + 1).
  void SetCells(const std::vector<std::string>& rowByRow);
  std::string CellText(size_t position) const;
};

// Takes the cells of the selection's rectangle from Sheet (none: all empty).
void TakeXlsArea(const TXlsReadSheet* sheet, TXlsImportSelection& selection);

// The workbook view: true with the selection when the user confirmed one.
// The program installs it; without one the command does nothing.
using TXlsImportDialog = std::function<bool(TXlsImportSelection& selection)>;
TXlsImportDialog& XlsImportDialog();

struct TXlsImportContext {
  TDataEditor* Editor = nullptr;
  int32_t Field = 0;  // the place the area's top left cell goes to
  const TXlsImportSelection* Selection = nullptr;
  std::vector<std::string> Errors;
  bool Changed = false;
};

// What "z XLS" makes of a cell's Text for DB field M of the current task
// whose stored bytes are Stored: the field's bytes and IN flag; Ok false
// (the bytes as stored) when the text is no value of the field; CutTo the
// length a longer text was cut to.
struct TXlsTaken {
  std::vector<uint8_t> Value;
  char In = '0';
  bool Ok = true;
  size_t CutTo = 0;
};
TXlsTaken TakeXlsText(int m, const std::string& text, const uint8_t* stored);

// The number of fields the area maps onto; with Write each is written.
int32_t MapXlsAreaToSection(bool write, TXlsImportContext& context);

// Command 323 of the editor; Modified is set when the record took values.
void ImportXlsIntoSection(TDataEditor& editor, bool& modified);

}  // namespace qvo
