// Building statement pages from a sheet: the sections of the sheet filled with
// the code rows of its template, continued over pages in parts, and their
// explanations laid out on explanation pages.
#pragma once
#include <cstdint>
#include <string>

namespace qvo::formlib {

class TVykaz;
class TVykOddil;
struct TVlozka;

// A legend row of Section deleted or inserted after a merging mutation: the
// merged pairs below it move with their cells; a pair of the deleted row, or
// one the inserted row parts, goes. The upper legend's pairs stay.
void LegendRowChanged(TVykOddil& section, int32_t row, bool inserted);

// 0, or 1 when the build was abandoned (the reason shown in a box). Pages
// made before stay in the statement's document.
int BuildStatementFromSheet(TVlozka& sheet, TVykaz& statement);

}  // namespace qvo::formlib
