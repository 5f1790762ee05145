// Building statement pages from a sheet: the sections of the sheet filled with
// the code rows of its template, continued over pages in parts, and their
// explanations laid out on explanation pages.
#pragma once
#include <string>

namespace qvo::formlib {

class TVykaz;
struct TVlozka;

// 0, or 1 when the build was abandoned (the reason shown in a box). Pages
// made before stay in the statement's document.
int BuildStatementFromSheet(TVlozka& sheet, TVykaz& statement);

}  // namespace qvo::formlib
