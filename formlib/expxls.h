// The worksheet command script: every classic section of a statement as one
// worksheet per instance, as plain commands that the statement exchange turns
// into a workbook.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qvo::formlib {

class TVykaz;
class TVykOddil;
class TVykTable;
class TBufFil;

// The most worksheets one script makes: no workbook the statement exchange
// builds from it or reads back holds more.
constexpr int64_t kMaxWorksheets = 4096;

// The most bytes one script may take, over every worksheet: the whole
// script is read into one workbook. The largest forms take a few megabytes.
// A script is refused before it is written when the least it would take is
// more, and while it is written when what it takes passes this (the texts
// an instance's refill gives are known only then). Held so that a test may
// lower it.
constexpr int64_t kMaxWorksheetScriptBytes = 256000000;
int64_t& WorksheetScriptByteBound();

// Called before each worksheet with (page index, instance index), both from 0.
using WorksheetCallback = std::function<void(int32_t page, int32_t instance)>;

// 0, or the open, write or close error of the script (LibError set). The
// form archive is set aside while the script is written to disk.
int WriteWorksheetScript(const std::string& fileName, TVykaz& statement, const WorksheetCallback& callback);

void WriteSectionSheet(TBufFil& f, TVykOddil& section, int& err);
void WriteBlockCells(TBufFil& f, TVykTable& block, int32_t rowBase, int32_t colBase, const char* horizontal,
                     const char* vertical, int& err);
// The merged area starting at (Row, Column): rows Row .. RowEnd - 1, columns
// Column .. ColEnd - 1; the field is marked done.
void MergeRangeAt(int32_t& rowEnd, int32_t& colEnd, int32_t row, int32_t column, TVykTable& block);

}  // namespace qvo::formlib
