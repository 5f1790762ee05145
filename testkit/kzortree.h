// A small tree of form definitions as the form library's C interface opens
// them from a base folder: a statement in vyk/ (with and without an
// extension), parts in kme/ and pri/, and a sheet in vlo/ with its template
// and section; and the same tree packed by Python's zipfile. Code page 1250
// texts with CR LF lines.
#pragma once
#include <string>

#include "testkit/sectionfile.h"

namespace qvo::testkit::kzortree {

struct Options {
  int pages = 2;             // of vyk/TEST.V01
  int textsPerPage = 4;      // framed text boxes on each page (dense pages: many)
  bool strip = true;         // the identification strip is shown
  std::string ident = "TEST 1-01";  // DtIdent
};

// Page counts of the other parts, so that a caller can tell which was opened.
constexpr int kPagesNoExtension = 4;  // vyk/TEST
constexpr int kPagesM = 3;            // kme/TEST.M01
constexpr int kPagesR = 1;            // pri/TEST.R01
constexpr int kPagesL = 1;            // the sheet vlo/TEST.L01, built from its template

// A statement definition of Pages A4 pages (the last page empty when
// EmptyLast), each with its texts and a line.
std::string StatementFile(const Options& o, int pages, bool emptyLast = false);
// Writes the tree under Dir (ending in '/').
void WriteTree(const std::string& dir, const Options& o = {});
// Packs every file under Dir into ZipPath; with OtherForm the names carry
// '\' separators and folders in upper case, part names in lower case.
void ZipTree(const std::string& dir, const std::string& zipPath, bool otherForm);

// Under Dir (ending in '/'): vyk/POLE.V01, one page holding a classic
// section A001 (three rows, two data columns, three legend cells of one
// field a row; three instances; the first row's legend has a note and an
// explanation, the section an explanation), a table of 2 x 2 whose last cell
// has no field, a free section A1 (a v-field with one further answer, then a
// table of 3 cells; an explanation) and a text; with odd/A001.o01 and
// vod/A1.w01. Layout gets the section's fields.
void WriteFieldsForm(const std::string& dir, section::Layout* layout = nullptr);

// Under Dir, beside the files of WriteFieldsForm (written first): vyk/EXT.V01
// with the section A001 and the free section A1 continued elsewhere. Page 1:
// A001 continued by extension 1 (at Y 20), A1 by extension 2 (Y 90), A001
// cut into parts (Y 140), A1 shown in one band (Y 210). Page 2, top down:
// the extensions 1, 2 and 9 (none continues 9), part 0 of A001 and the
// band 0 of A1.
void WriteExtensionsForm(const std::string& dir);

}  // namespace qvo::testkit::kzortree
